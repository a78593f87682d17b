#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/GLibHandles.h"
#include "Settings/WallpaperPaneModel.h"

namespace orvelle {

class WallpaperSessionCoordinator;

// The Wallpaper pane: a view over WallpaperPaneModel, which holds its rules.
class WallpaperPreferencesView {
 public:
  WallpaperPreferencesView(PreferencesProviding& preferencesProvider, WallpaperSessionCoordinator& wallpaperSessionCoordinator,
                           ScreenProviding& screens, WallpaperLoadStateProviding& loadStates);
  ~WallpaperPreferencesView();
  WallpaperPreferencesView(const WallpaperPreferencesView&) = delete;
  WallpaperPreferencesView& operator=(const WallpaperPreferencesView&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return page_.get(); }

 private:
  struct DisplayField {
    std::string displayId;
    GtkWidget* row;
    GtkWidget* entry;
    // Below the field: its page cannot be reached.
    GtkWidget* problemRow;
    GtkWidget* problemText;
    SignalConnection changed;
    SignalConnection activated;
  };

  void redraw();
  void rebuildDisplayFields();
  static void syncEntry(GtkWidget* entry, const std::string& text);

  static void onShown(GtkWidget* page, gpointer self);
  static void onHidden(GtkWidget* page, gpointer self);
  static void onEnabledToggled(GObject* control, GParamSpec* property, gpointer self);
  static void onAddressChanged(GtkEditable* entry, gpointer self);
  static void onDisplayAddressChanged(GtkEditable* entry, gpointer self);
  static void onAddressActivated(GtkEntry* entry, gpointer self);
  static void onApply(GtkButton* button, gpointer self);
  static void onUseBrackwellTechBackground(GtkButton* button, gpointer self);
  static void onUseBuiltInWallpaper(GtkButton* button, gpointer self);
  static void onIntervalChosen(GtkComboBox* picker, gpointer self);
  static void onReloadNow(GtkButton* button, gpointer self);

  WallpaperPaneModel model_;
  bool redrawing_ = false;
  std::vector<ConnectedDisplay> shownDisplays_;

  GObjectPtr<GtkWidget> page_;
  GtkWidget* enabledSwitch_ = nullptr;
  GtkWidget* addressEntry_ = nullptr;
  GtkWidget* warningRow_ = nullptr;
  GtkWidget* loadProblemRow_ = nullptr;
  GtkWidget* loadProblemText_ = nullptr;
  GtkWidget* applyButton_ = nullptr;
  GtkWidget* perDisplaySection_ = nullptr;
  GtkWidget* intervalPicker_ = nullptr;
  std::vector<std::unique_ptr<DisplayField>> displayFields_;

  Subscription modelObservation_;
  std::vector<SignalConnection> signals_;
};

}  // namespace orvelle
