#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "Platform/GLibHandles.h"
#include "Settings/WallpaperPaneModel.h"

namespace orvelle {

// The Wallpaper pane's playlist pickers: when the list changes wallpaper and
// in which order. Shown while an address field holds a list.
class PlaylistSection {
 public:
  // Adds the section to `page`; `model` must outlive it.
  PlaylistSection(GtkWidget* page, WallpaperPaneModel& model);
  PlaylistSection(const PlaylistSection&) = delete;
  PlaylistSection& operator=(const PlaylistSection&) = delete;

  void redraw();

 private:
  static void onRotationChosen(GtkComboBox* picker, gpointer self);
  static void onOrderChosen(GtkComboBox* picker, gpointer self);

  WallpaperPaneModel& model_;
  GtkWidget* section_ = nullptr;
  GtkWidget* rotationPicker_ = nullptr;
  GtkWidget* orderPicker_ = nullptr;
  bool redrawing_ = false;
  // Last, so the handlers go first.
  std::vector<SignalConnection> signals_;
};

}  // namespace orvelle
