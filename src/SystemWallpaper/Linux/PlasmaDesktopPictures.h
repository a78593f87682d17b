#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Displays/ScreenProviding.h"
#include "Platform/GLibHandles.h"
#include "SystemWallpaper/DesktopMonitorNames.h"
#include "SystemWallpaper/DesktopPictureProviding.h"

namespace orvelle {

// KDE Plasma's picture of each screen, read and set with desktop scripts run
// by the shell (org.kde.PlasmaShell evaluateScript): the image wallpaper's
// "Image", shown scaled and cropped.
class PlasmaDesktopPictures final : public DesktopPictureProviding {
 public:
  static std::unique_ptr<PlasmaDesktopPictures> create(const ScreenProviding& screens);
  // Whether the Plasma shell is on the session bus.
  static bool answers();

  [[nodiscard]] std::vector<DisplayIdentifier> connectedDisplays() const override;
  [[nodiscard]] bool sharesOnePictureAcrossDisplays() const override { return false; }
  // None unless the screen's desktop shows the image wallpaper.
  [[nodiscard]] std::optional<DesktopPicture> currentPicture(const DisplayIdentifier& display) override;
  // Every desktop (one per activity) of the screen gets the picture.
  [[nodiscard]] std::optional<std::string> setPicture(const DisplayIdentifier& display, const DesktopPicture& picture) override;

  // The screen numbers and geometries a listing script printed.
  static std::vector<DesktopMonitorName> parseScreenListing(const std::string& output);

 private:
  PlasmaDesktopPictures(const ScreenProviding& screens, GObjectPtr<GDBusConnection> bus);
  std::optional<std::string> evaluate(const std::string& script, std::string& error) const;
  std::optional<std::string> screenNumber(const DisplayIdentifier& display, std::string& error) const;

  const ScreenProviding& screens_;
  GObjectPtr<GDBusConnection> bus_;
};

}  // namespace orvelle
