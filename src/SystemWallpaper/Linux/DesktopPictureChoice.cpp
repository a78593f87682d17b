/*
 * Builds the desktop picture provider for the running Linux desktop and the synchronizer that uses
 * it. makeDesktopPictures() gives chooseDesktopPictureBackend() a callback that builds the
 * candidate and reports whether that worked, and it keeps the built object through the capture.
 * Without a provider, the synchronizer made is the unavailable one.
 */
#include "SystemWallpaper/Linux/DesktopPictureChoice.h"

#include <gio/gio.h>

#include <string>

#include "Foundation/Log.h"
#include "Platform/XdgPaths.h"
#include "SystemWallpaper/DesktopPictureBackend.h"
#include "SystemWallpaper/Linux/GSettingsDesktopPictures.h"
#include "SystemWallpaper/Linux/PcmanfmDesktopPictures.h"
#include "SystemWallpaper/Linux/PlasmaDesktopPictures.h"
#include "SystemWallpaper/Linux/SwayDesktopPictures.h"
#include "SystemWallpaper/Linux/XfceDesktopPictures.h"
#include "SystemWallpaper/UnavailableSystemWallpaperSynchronizer.h"
#include "SystemWallpaper/WorkspaceSystemWallpaperSynchronizer.h"

namespace orvelle {

namespace {

std::unique_ptr<DesktopPictureProviding> desktopPicturesFor(DesktopPictureBackend backend, const ScreenProviding& screens) {
  // Each case returns null when its desktop's service does not answer, which makes the chooser
  // return none.
  switch (backend) {
    case DesktopPictureBackend::gnome:
      return GSettingsDesktopPictures::create(GSettingsPictureKeys::gnome(), screens);
    case DesktopPictureBackend::cinnamon:
      return GSettingsDesktopPictures::create(GSettingsPictureKeys::cinnamon(), screens);
    case DesktopPictureBackend::mate:
      return GSettingsDesktopPictures::create(GSettingsPictureKeys::mate(), screens);
    case DesktopPictureBackend::xfce:
      return XfceDesktopPictures::answers() ? XfceDesktopPictures::create(screens) : nullptr;
    case DesktopPictureBackend::plasma:
      return PlasmaDesktopPictures::answers() ? PlasmaDesktopPictures::create(screens) : nullptr;
    case DesktopPictureBackend::sway: {
      // Sway is used only when SWAYSOCK is set, and the same socket path is both probed and handed
      // to the provider.
      const char* socket = g_getenv("SWAYSOCK");
      if (!socket || !SwayDesktopPictures::answers(socket)) return nullptr;
      return std::make_unique<SwayDesktopPictures>(screens, socket);
    }
    case DesktopPictureBackend::lxde:
      if (!PcmanfmDesktopPictures::answers(PcmanfmFlavour::lxde())) return nullptr;
      return std::make_unique<PcmanfmDesktopPictures>(PcmanfmFlavour::lxde(), screens);
    case DesktopPictureBackend::lxqt:
      if (!PcmanfmDesktopPictures::answers(PcmanfmFlavour::lxqt())) return nullptr;
      return std::make_unique<PcmanfmDesktopPictures>(PcmanfmFlavour::lxqt(), screens);
    case DesktopPictureBackend::none:
      break;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<DesktopPictureProviding> makeDesktopPictures(const ScreenProviding& screens) {
  const char* currentDesktop = g_getenv("XDG_CURRENT_DESKTOP");
  std::unique_ptr<DesktopPictureProviding> pictures;
  // Asking for a backend builds it: it answers when it could be built.
  const auto backend = chooseDesktopPictureBackend(currentDesktop ? currentDesktop : "", [&](DesktopPictureBackend candidate) {
    // The chooser asks at most once, so whatever is built here is the result; a refused candidate
    // leaves null.
    pictures = desktopPicturesFor(candidate, screens);
    return pictures != nullptr;
  });
  if (backend != DesktopPictureBackend::none) {
    // Logs only when a backend was built.
    Logger(LogCategory::systemwallpaper).debug("desktop pictures are set the " + std::string(desktopPictureBackendName(backend)) + " way");
  }
  return pictures;
}

std::unique_ptr<SystemWallpaperSynchronizing> makeSystemWallpaperSynchronizer(PreferencesProviding& preferences,
                                                                              DesktopPictureProviding* desktopPictures) {
  // No provider means no desktop picture can be read or set, so the unavailable synchronizer
  // stands in.
  if (!desktopPictures) return std::make_unique<UnavailableSystemWallpaperSynchronizer>();
  // The workspace synchronizer gets the preferences, the provider and the XDG data home directory.
  return std::make_unique<WorkspaceSystemWallpaperSynchronizer>(preferences, *desktopPictures,
                                                                xdg::dataHome());
}

}  // namespace orvelle
