#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Displays/ScreenProviding.h"
#include "Platform/GLibHandles.h"
#include "SystemWallpaper/DesktopPictureProviding.h"

namespace orvelle {

// The Xfce desktop's picture of each monitor, in xfconf's channel
// "xfce4-desktop" (/backdrop/screen0/monitor<name>/workspace<n>/last-image),
// reached through xfconf's D-Bus interface.
class XfceDesktopPictures final : public DesktopPictureProviding {
 public:
  // None without a session bus.
  static std::unique_ptr<XfceDesktopPictures> create(const ScreenProviding& screens);
  // Whether xfconf answers (running, or startable by the bus).
  static bool answers();

  [[nodiscard]] std::vector<DisplayIdentifier> connectedDisplays() const override;
  [[nodiscard]] bool sharesOnePictureAcrossDisplays() const override { return false; }
  // The picture of the workspace shown in single-workspace mode, else of the
  // first workspace that has one; every workspace's picture as a variant
  // "workspace<n>".
  [[nodiscard]] std::optional<DesktopPicture> currentPicture(const DisplayIdentifier& display) override;
  // Sets the picture of every workspace of the monitor (its variant where the
  // picture has one), zoomed to fill it.
  [[nodiscard]] std::optional<std::string> setPicture(const DisplayIdentifier& display, const DesktopPicture& picture) override;

 private:
  XfceDesktopPictures(const ScreenProviding& screens, GObjectPtr<GDBusConnection> bus);
  // "/backdrop/screen0/monitor<name>" of the display, none when it is not connected.
  std::optional<std::string> monitorPath(const DisplayIdentifier& display) const;
  // Every property below /backdrop, path to value.
  GVariantPtr backdropProperties(std::string& error) const;
  std::optional<int> singleWorkspace(GVariant* properties) const;
  std::optional<std::string> setProperty(const std::string& property, GVariant* value) const;

  const ScreenProviding& screens_;
  GObjectPtr<GDBusConnection> bus_;
};

}  // namespace orvelle
