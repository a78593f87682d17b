#include "App/Linux/OrvelleApplicationDelegate.h"

#include <unistd.h>

#include <random>

#include "App/Linux/ApplicationIcons.h"
#include "App/Linux/BundleResources.h"
#include "BuildConfiguration.h"
#include "Displays/Linux/DesktopWallpaperWindow.h"
#include "Displays/Linux/DesktopWindowsChoice.h"
#include "Displays/Linux/NemoDesktopHandlerList.h"
#include "Displays/NemoDesktopSession.h"
#include "Energy/Linux/WebProcessScanner.h"
#include "Energy/ProcessResourceSampler.h"
#include "Foundation/ApplicationIdentifier.h"
#include "Foundation/Translation.h"
#include "SystemWallpaper/Linux/DesktopPictureChoice.h"
#include "Web/Linux/WebWallpaperRenderer.h"

namespace orvelle {

namespace {

// A test host loads the program (naming its configuration in the environment)
// to drive it without a wallpaper: the wallpaper stays off for the life of the process.
bool keepsWallpaperOffForTestHost() { return g_getenv("XCTestConfigurationFilePath") != nullptr; }

}  // namespace

OrvelleApplicationDelegate::OrvelleApplicationDelegate(GtkApplication* application)
    : application_(application),
      iconThemeFolder_(useApplicationIcons()),
      compositingWatcher_(gdk_display_get_default(), [this](const CompositingSituation& situation) { followCompositing(situation); }),
      pausedPageFreezer_(scheduler_, freezerAccounting_, [] { return WebProcessScanner().webContentProcessesDescendingFrom(getpid()); },
                         processFreezing_),
      screens_(gdk_display_get_default(), sleepSignal_),
      appearance_(gtk_settings_get_default()),
      conditionEvents_(scheduler_, sleepSignal_),
      interaction_(&DesktopWallpaperWindow::isWallpaperWindow, &DesktopWallpaperWindow::takeKeyboard),
      preferencesStore_(userDefaults_),
      builtInWallpaperAddress_(resourceAddress("BuiltInWallpaper", "html")),
      desktopWindows_(makeDesktopWindows(gdk_display_get_default(), scheduler_)),
      nemoExemption_(makeNemoExemption(userDefaults_)),
      displayCoordinator_(
          builtInWallpaperAddress_, screens_, appearance_,
          desktopWallpaperWindowFactory(gdk_display_get_default(), scheduler_),
          [this](const WallpaperEnvironment& environment, const std::optional<std::string>& fallbackAddress) {
            return std::make_unique<WebWallpaperRenderer>(webContext_, environment, fallbackAddress, scheduler_, addressLauncher_);
          },
          scheduler_, desktopWindows_.get()),
      conditionMonitor_(conditionEvents_),
      desktopPictures_(makeDesktopPictures(screens_)),
      systemWallpaperSynchronizer_(makeSystemWallpaperSynchronizer(preferencesStore_, desktopPictures_.get())),
      wallpaperSessionCoordinator_(preferencesStore_, conditionMonitor_, displayCoordinator_, *systemWallpaperSynchronizer_, scheduler_,
                                   interaction_),
      playlistRotator_(
          preferencesStore_, scheduler_, folderWatcher_,
          [engine = std::make_shared<std::mt19937>(std::random_device{}())](std::size_t bound) {
            return std::uniform_int_distribution<std::size_t>(0, bound - 1)(*engine);
          },
          [this](const PlaylistEntries& entries) { displayCoordinator_.showPlaylistEntries(entries); }),
      // The display coordinator is built before the monitor and goes after it,
      // so the provider never outlives what it asks.
      energyMonitor_(std::make_unique<SystemProcessResourceSampler>(processAccounting_),
                     [this] { return displayCoordinator_.webProcessIdentifiers(); }, static_cast<ProcessIdentifier>(getpid()), scheduler_),
      updateNotifier_(G_APPLICATION(application)),
      restarter_(G_APPLICATION(application), ORVELLE_PACKAGED_PROGRAM),
      softwareUpdateService_(packageUpdater_, updatePrompt_, updateNotifier_, restarter_, userDefaults_, scheduler_),
      applicationActions_(application,
                          [this](MenuAction action) {
                            // An action may be what started the program (D-Bus activation).
                            if (action != MenuAction::quit) finishLaunchingOnce();
                            menuController_.perform(action);
                          },
                          [this](ControlVerb verb) {
                            ControlCommand command;
                            command.verb = verb;
                            performControlCommand(command);
                          }),
      settingsWindow_(application, preferencesStore_, wallpaperSessionCoordinator_, screens_, &softwareUpdateService_, energyMonitor_,
                      launchAtLoginConfigurator_, displayCoordinator_, desktopPictures_ != nullptr),
      controlCenter_(ControlCenter::Collaborators{
          preferencesStore_, wallpaperSessionCoordinator_, menuController_, screens_, displayCoordinator_,
          energyMonitor_,
          [this](std::optional<SettingsPane> pane) { settingsWindow_.show(gtk_get_current_event_time(), pane); }, &playlistRotator_}) {
  webContext_.setWebProcessFinder([] { return WebProcessScanner().webProcessesDescendingFrom(getpid()); });
  webContext_.setSettledPages(&pausedPageFreezer_);
  // Videos and pictures are shown by a viewer page shipped beside the built-in wallpaper.
  const auto mediaViewer = resourceAddress("MediaViewer", "html");
  if (!mediaViewer) log_.error("built-in media viewer page not found; video and picture addresses load as they are");
  webContext_.setMediaViewerAddress(mediaViewer);
  displayCoordinator_.setMediaViewerAddress(mediaViewer);
  // Before the first page is made.
  followCompositing(compositingWatcher_.situation());
  if (!builtInWallpaperAddress_) log_.error("built-in wallpaper page not found; displays without an address show a blank page");

  // The tray host finds the icon by its name, in the folder named beside it.
  trayMenu_ = std::make_unique<TrayMenu>(
      iconThemeFolder_ ? trayIconName : "preferences-desktop-wallpaper-symbolic", [this] { return menuController_.state(); },
      [this](MenuAction action) { menuController_.perform(action); });
  if (iconThemeFolder_) trayMenu_->setIconThemePath(*iconThemeFolder_);
  trayMenu_->setIconVisible(menuController_.iconVisible());
  menuController_.setPlaylists(
      [this] {
        std::vector<std::string> connected;
        for (const DisplayIdentifier& identifier : displayCoordinator_.displayIdentifiers()) connected.push_back(identifier.rawValue());
        return playlistRotator_.showsAListOn(connected);
      },
      [this] { playlistRotator_.next(); });
  playlistMenuObservation_ = playlistRotator_.subscribe([this] { menuController_.playlistsChanged(); });
  applicationActions_.update(menuController_.state());
  menuObservation_ = menuController_.subscribe([this] {
    trayMenu_->setIconVisible(menuController_.iconVisible());
    trayMenu_->refresh();
    applicationActions_.update(menuController_.state());
  });
}

OrvelleApplicationDelegate::~OrvelleApplicationDelegate() = default;

void OrvelleApplicationDelegate::activate() {
  if (launched_) {
    applicationShouldHandleReopen();
  } else {
    finishLaunchingOnce();
  }
}

void OrvelleApplicationDelegate::finishLaunchingOnce() {
  if (launched_) return;
  launched_ = true;
  applicationDidFinishLaunching();
}

void OrvelleApplicationDelegate::applicationDidFinishLaunching() {
  if (keepsWallpaperOffForTestHost()) return;
  log_.info("Orvelle launched");
  // Before the first wallpaper window is shown; a run that never quit is tidied up.
  // Only where nemo-desktop belongs to the session is nemo told to ignore us.
  if (nemoExemption_) {
    const char* currentDesktop = g_getenv("XDG_CURRENT_DESKTOP");
    if (DesktopWallpaperWindow::placementFor(gdk_display_get_default()) == DesktopWallpaperWindow::Placement::x11Desktop &&
        sessionRunsNemoDesktop(currentDesktop ? currentDesktop : "", nemoDesktopOnSessionBus())) {
      nemoExemption_->addOurName();
    } else {
      nemoExemption_->removeOurName();
    }
  }
  // The first playback decision uses the real readings (a session locked
  // before the start never shows a playing frame); the wait is bounded.
  // Lists are laid out before the first window, so it opens on their first item.
  playlistRotator_.start();
  screenLockObservation_ = wallpaperSessionCoordinator_.subscribeToPauseReasons(
      [this] { playlistRotator_.setScreenLocked(conditionMonitor_.screenLocked()); });
  conditionEvents_.learnInitialReadings([this] { wallpaperSessionCoordinator_.start(); });
}

void OrvelleApplicationDelegate::followCompositing(const CompositingSituation& situation) {
  if (auto mode = compositingModeChooser_.update(situation)) webContext_.setCompositingMode(*mode);
}

void OrvelleApplicationDelegate::applicationWillTerminate() {
  wallpaperSessionCoordinator_.stop();
  if (nemoExemption_) nemoExemption_->removeOurName();
}

void OrvelleApplicationDelegate::applicationShouldHandleReopen() { showSettings(); }

ControlResult OrvelleApplicationDelegate::performControlCommand(const ControlCommand& command) {
  log_.info("command: " + std::string(controlVerbName(command.verb)));
  // A command may be what started the program (D-Bus activation); asking
  // what runs or ending it starts nothing.
  if (command.verb != ControlVerb::status && command.verb != ControlVerb::displays && command.verb != ControlVerb::quit) {
    finishLaunchingOnce();
  }
  return controlCenter_.perform(command);
}

void OrvelleApplicationDelegate::quit() { g_application_quit(G_APPLICATION(application_)); }

void OrvelleApplicationDelegate::showAboutPanel() {
  const std::string version = std::string(build::shortVersion) + " (" + build::buildNumber + ")";
  gtk_show_about_dialog(nullptr, "program-name", "Orvelle", "version", version.c_str(), "comments",
                        _("Any web page as a live wallpaper on every monitor."), "website", build::websiteAddress, "website-label",
                        build::websiteTitle, "logo-icon-name", applicationIdentifier, nullptr);
}

void OrvelleApplicationDelegate::showSettings() { settingsWindow_.show(gtk_get_current_event_time()); }

}  // namespace orvelle
