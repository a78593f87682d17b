#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/GLibHandles.h"
#include "Settings/Linux/PlaylistSection.h"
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
    // Beside the field: "Choose…" and the fit for videos and pictures.
    GtkWidget* chooseButton;
    GtkWidget* fitPicker;
    SignalConnection changed;
    SignalConnection activated;
    SignalConnection choose;
    SignalConnection fitChosen;
    SignalConnection dropped;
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
  static void onChooseFile(GtkButton* button, gpointer self);
  static void onFileChosen(GtkNativeDialog* chooser, gint response, gpointer self);
  static void onFitChosen(GtkComboBox* picker, gpointer self);
  static void onFileDropped(GtkWidget* entry, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                            guint time, gpointer self);
  // The display a field's widget belongs to; none for the shared field.
  static std::optional<std::string> displayOf(GtkWidget* widget);
  // Adds "Choose…" and the fit picker to an address row, and lets files be dropped on its entry.
  void addFileTools(GtkWidget* row, GtkWidget* entry, GtkWidget*& chooseButton, GtkWidget*& fitPicker);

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
  std::unique_ptr<PlaylistSection> playlistSection_;
  GtkWidget* chooseButton_ = nullptr;
  GtkWidget* fitPicker_ = nullptr;
  // The open file chooser and the field it fills.
  GObjectPtr<GtkFileChooserNative> chooser_;
  std::optional<std::string> chooserDisplay_;
  SignalConnection chooserResponse_;
  std::vector<std::unique_ptr<DisplayField>> displayFields_;

  Subscription modelObservation_;
  std::vector<SignalConnection> signals_;
};

}  // namespace orvelle
