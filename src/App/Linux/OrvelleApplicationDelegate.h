#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "Settings/Linux/SettingsWindow.h"
#include "App/ControlCenter.h"
#include "App/MenuController.h"
#include "App/Linux/ApplicationActions.h"
#include "App/Linux/TrayMenu.h"
#include "Displays/DesktopHandlerExemption.h"
#include "Displays/Linux/CompositingManagerWatcher.h"
#include "Displays/Linux/GdkScreenSource.h"
#include "Displays/Linux/PortalAppearanceSource.h"
#include "Displays/WallpaperDisplayCoordinator.h"
#include "Energy/Linux/LinuxProcessAccounting.h"
#include "Energy/WallpaperEnergyMonitor.h"
#include "Services/LaunchAtLoginConfigurator.h"
#include "Services/Linux/GNotificationUpdateNotifier.h"
#include "Services/Linux/GtkUpdatePrompt.h"
#include "Services/Linux/PackageKitUpdater.h"
#include "Services/Linux/ProcessRestarter.h"
#include "Services/PackageSoftwareUpdateService.h"
#include "Services/Linux/XdgAutostartLoginItem.h"
#include "Playback/Linux/GtkApplicationInteraction.h"
#include "Playback/Linux/LinuxSystemConditionEvents.h"
#include "Playback/Linux/GioFolderWatcher.h"
#include "Playback/SystemPlaybackConditionMonitor.h"
#include "Playback/WallpaperPlaylistRotator.h"
#include "Playback/WallpaperSessionCoordinator.h"
#include "Platform/GLibScheduler.h"
#include "Preferences/Linux/JsonFileUserDefaults.h"
#include "Preferences/PreferencesStore.h"
#include "SystemWallpaper/DesktopPictureProviding.h"
#include "Web/ExternalAddressLauncher.h"
#include "Web/Linux/GioUrlOpener.h"
#include "Web/Linux/SharedWebContext.h"
#include "Energy/Linux/SignalProcessFreezing.h"
#include "Energy/PausedPageFreezer.h"

namespace orvelle {

// Owns every long-lived object of the process and wires them together. The
// members are declared in the order they are built.
class OrvelleApplicationDelegate final : private MenuCommands {
 public:
  explicit OrvelleApplicationDelegate(GtkApplication* application);
  ~OrvelleApplicationDelegate() override;
  OrvelleApplicationDelegate(const OrvelleApplicationDelegate&) = delete;
  OrvelleApplicationDelegate& operator=(const OrvelleApplicationDelegate&) = delete;

  // The first activation finishes launching; every later one is a reopen.
  void activate();
  void applicationDidFinishLaunching();
  void applicationWillTerminate();
  // A second launch reached this instance: show the settings window.
  void applicationShouldHandleReopen();
  // A subcommand from the command line, the D-Bus interface or an action.
  ControlResult performControlCommand(const ControlCommand& command);
  [[nodiscard]] ControlCenter& controlCenter() { return controlCenter_; }

  // What the settings window shows and drives.
  [[nodiscard]] WallpaperEnergyMonitor& energyMonitor() { return energyMonitor_; }
  [[nodiscard]] LaunchAtLoginConfigurator& launchAtLoginConfigurator() { return launchAtLoginConfigurator_; }
  [[nodiscard]] SoftwareUpdateService& softwareUpdateService() { return softwareUpdateService_; }

 private:
  void showAboutPanel() override;
  void showSettings() override;
  void quit() override;
  void finishLaunchingOnce();
  void followCompositing(const CompositingSituation& situation);

  GtkApplication* application_;
  // Known to GTK before any window asks for them.
  std::optional<std::string> iconThemeFolder_;
  bool launched_ = false;

  // Platform services the graph is built on.
  GLibScheduler scheduler_;
  JsonFileUserDefaults userDefaults_;
  GioUrlOpener urlOpener_;
  ExternalAddressLauncher addressLauncher_{urlOpener_, scheduler_};
  SharedWebContext webContext_;
  // The pages' compositing mode follows whether windows are composited.
  WebCompositingModeChooser compositingModeChooser_;
  CompositingManagerWatcher compositingWatcher_;
  // Stops paused pages that keep working. Built before the display
  // coordinator, whose renderers take part, and gone after it.
  LinuxProcessAccounting freezerAccounting_;
  SignalProcessFreezing processFreezing_;
  PausedPageFreezer pausedPageFreezer_;
  // Before both of its users.
  LogindSleepSignal sleepSignal_;
  GdkScreenSource screens_;
  PortalAppearanceSource appearance_;
  LinuxSystemConditionEvents conditionEvents_;
  GtkApplicationInteraction interaction_;

  // The object graph, in the order it is built.
  PreferencesStore preferencesStore_;
  std::optional<std::string> builtInWallpaperAddress_;
  std::unique_ptr<DesktopWindowsProviding> desktopWindows_;
  // nemo steps aside for our desktop windows unless told not to.
  std::unique_ptr<DesktopHandlerExemption> nemoExemption_;
  WallpaperDisplayCoordinator displayCoordinator_;
  SystemPlaybackConditionMonitor conditionMonitor_;
  std::unique_ptr<DesktopPictureProviding> desktopPictures_;
  std::unique_ptr<SystemWallpaperSynchronizing> systemWallpaperSynchronizer_;
  WallpaperSessionCoordinator wallpaperSessionCoordinator_;
  GioFolderWatcher folderWatcher_;
  WallpaperPlaylistRotator playlistRotator_;
  LinuxProcessAccounting processAccounting_;
  WallpaperEnergyMonitor energyMonitor_;
  XdgAutostartLoginItem loginItem_;
  LaunchAtLoginConfigurator launchAtLoginConfigurator_{loginItem_};
  PackageKitUpdater packageUpdater_{PackageKitUpdater::Installation::ofThisProcess()};
  GtkUpdatePrompt updatePrompt_;
  GNotificationUpdateNotifier updateNotifier_;
  ProcessRestarter restarter_;
  PackageSoftwareUpdateService softwareUpdateService_;
  MenuController menuController_{preferencesStore_, wallpaperSessionCoordinator_, *this, &softwareUpdateService_};
  // The menu's commands as the application's actions and keys.
  ApplicationActions applicationActions_;

  // The user interface reads the objects above.
  SettingsWindow settingsWindow_;
  std::unique_ptr<TrayMenu> trayMenu_;
  Logger log_{LogCategory::lifecycle};
  // What scripts reach through the command line and the D-Bus interface.
  ControlCenter controlCenter_;

  // Observations end first.
  Subscription menuObservation_;
  Subscription playlistMenuObservation_;
  Subscription screenLockObservation_;
};

}  // namespace orvelle
