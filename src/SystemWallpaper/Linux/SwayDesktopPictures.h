#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Displays/ScreenProviding.h"
#include "SystemWallpaper/DesktopMonitorNames.h"
#include "SystemWallpaper/DesktopPictureProviding.h"

namespace orvelle {

// sway's background of each output, through its IPC socket: set with
// "output <name> bg <file> fill", read from the "bg" lines of the loaded
// configuration (sway has no query for the background in use).
class SwayDesktopPictures final : public DesktopPictureProviding {
 public:
  // `socketPath` is sway's IPC socket ($SWAYSOCK).
  SwayDesktopPictures(const ScreenProviding& screens, std::string socketPath);
  // Whether sway answers on `socketPath`.
  static bool answers(const std::string& socketPath);

  [[nodiscard]] std::vector<DisplayIdentifier> connectedDisplays() const override;
  [[nodiscard]] bool sharesOnePictureAcrossDisplays() const override { return false; }
  [[nodiscard]] std::optional<DesktopPicture> currentPicture(const DisplayIdentifier& display) override;
  [[nodiscard]] std::optional<std::string> setPicture(const DisplayIdentifier& display, const DesktopPicture& picture) override;

  // The image file the configuration text gives `output` as its background
  // (its own "output <name> bg" line over "output *"), variables and "~"
  // expanded against `home`; none for a colour or no background.
  static std::optional<std::string> backgroundInConfiguration(const std::string& configuration, const std::string& output,
                                                              const std::string& home);

 private:
  // One IPC message and its reply payload; none with `error` on failure.
  std::optional<std::string> exchange(unsigned type, const std::string& payload, std::string& error) const;
  std::optional<std::string> outputName(const DisplayIdentifier& display, std::string& error) const;

  const ScreenProviding& screens_;
  std::string socketPath_;
};

}  // namespace orvelle
