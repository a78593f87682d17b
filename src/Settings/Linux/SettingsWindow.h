#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "Platform/GLibHandles.h"
#include "Settings/SettingsPane.h"

namespace orvelle {

class AboutPreferencesView;
class GeneralPreferencesView;
class LaunchAtLoginConfigurator;
class PreferencesProviding;
class ScreenProviding;
class SoftwareUpdateService;
class WallpaperEnergyMonitor;
class WallpaperPreferencesView;
class WallpaperLoadStateProviding;
class WallpaperSessionCoordinator;

// The settings window: the General, Wallpaper and About panes as tabs in a
// fixed 580 × 600 window (less where the work area is smaller) whose title
// names the selected pane. One per application: later requests bring the open
// one forward. Closing it drops the panes and their unapplied drafts; the next
// opening starts on the Wallpaper pane.
// Escape and Ctrl+W close it; the application's shortcuts (Ctrl+P, Ctrl+Q, ...)
// work in it.
class SettingsWindow {
 public:
  SettingsWindow(GtkApplication* application, PreferencesProviding& preferencesProvider,
                 WallpaperSessionCoordinator& wallpaperSessionCoordinator, ScreenProviding& screens,
                 SoftwareUpdateService* softwareUpdateService, WallpaperEnergyMonitor& energyMonitor,
                 LaunchAtLoginConfigurator& launchAtLoginConfigurator, WallpaperLoadStateProviding& loadStates,
                 bool canSetDesktopPictures);
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  // Opens the window or brings it forward, on `pane` when one is given.
  void show(guint32 eventTime, std::optional<SettingsPane> pane = std::nullopt);
  [[nodiscard]] bool isOpen() const { return window_ != nullptr; }

 private:
  void build();
  void closed();
  static void onPaneSelected(GObject* stack, GParamSpec* property, gpointer self);
  static void onDestroy(GtkWidget* window, gpointer self);
  static gboolean onKeyPressed(GtkWidget* window, GdkEventKey* event, gpointer self);

  GtkApplication* application_;
  PreferencesProviding& preferencesProvider_;
  WallpaperSessionCoordinator& wallpaperSessionCoordinator_;
  ScreenProviding& screens_;
  SoftwareUpdateService* softwareUpdateService_;
  WallpaperEnergyMonitor& energyMonitor_;
  LaunchAtLoginConfigurator& launchAtLoginConfigurator_;
  WallpaperLoadStateProviding& loadStates_;
  bool canSetDesktopPictures_;

  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list while open
  GtkWidget* stack_ = nullptr;   // the panes, inside window_
  std::unique_ptr<GeneralPreferencesView> generalPane_;
  std::unique_ptr<WallpaperPreferencesView> wallpaperPane_;
  std::unique_ptr<AboutPreferencesView> aboutPane_;
};

}  // namespace orvelle
