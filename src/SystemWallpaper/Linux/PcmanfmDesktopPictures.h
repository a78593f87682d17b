#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Displays/ScreenProviding.h"
#include "SystemWallpaper/DesktopPictureProviding.h"

namespace orvelle {

// How one of the pcmanfm desktops keeps and takes its wallpaper.
struct PcmanfmFlavour {
  std::string program;
  std::string profile;
  // Below the configuration folder ($XDG_CONFIG_HOME, then the system's).
  std::string configurationFile;
  std::string group;
  std::string wallpaperKey;
  std::string modeKey;
  // The arguments that set `path` as the wallpaper, filling and cropping.
  std::vector<std::string> (*setArguments)(const std::string& profile, const std::string& path);

  // LXDE's pcmanfm and LXQt's pcmanfm-qt, with the profile their sessions use.
  static PcmanfmFlavour lxde(std::string profile = "LXDE");
  static PcmanfmFlavour lxqt(std::string profile = "lxqt");
};

// The picture of the LXDE and LXQt desktops, drawn by pcmanfm or pcmanfm-qt:
// one picture for all monitors, set through the program's own
// --set-wallpaper and read from its desktop configuration file.
class PcmanfmDesktopPictures final : public DesktopPictureProviding {
 public:
  PcmanfmDesktopPictures(PcmanfmFlavour flavour, const ScreenProviding& screens);
  // Whether the flavour's program is installed.
  static bool answers(const PcmanfmFlavour& flavour);

  [[nodiscard]] std::vector<DisplayIdentifier> connectedDisplays() const override;
  [[nodiscard]] bool sharesOnePictureAcrossDisplays() const override { return true; }
  // None when the desktop shows a colour or has no picture.
  [[nodiscard]] std::optional<DesktopPicture> currentPicture(const DisplayIdentifier& display) override;
  [[nodiscard]] std::optional<std::string> setPicture(const DisplayIdentifier& display, const DesktopPicture& picture) override;

 private:
  PcmanfmFlavour flavour_;
  const ScreenProviding& screens_;
};

}  // namespace orvelle
