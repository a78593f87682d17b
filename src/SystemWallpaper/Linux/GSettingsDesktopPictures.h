#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "Displays/ScreenProviding.h"
#include "Platform/GLibHandles.h"
#include "SystemWallpaper/DesktopPictureProviding.h"

namespace orvelle {

// Where a GSettings desktop keeps its one picture for all monitors.
struct GSettingsPictureKeys {
  std::string schema;
  std::string pictureKey;
  // The dark-style picture's key, where the schema has one.
  std::optional<std::string> darkStyleKey;
  // The picture key holds a file path instead of a URI (MATE).
  bool pictureIsPath = false;
  std::string optionsKey;
  // The option that fills the screen and crops what does not fit.
  std::string fillAndCrop;

  static GSettingsPictureKeys gnome();
  static GSettingsPictureKeys cinnamon();
  static GSettingsPictureKeys mate();
};

// The picture of GNOME, Cinnamon and MATE (and the desktops built on them):
// one picture for all monitors, in GSettings.
class GSettingsDesktopPictures final : public DesktopPictureProviding {
 public:
  // None when the schema is not installed or lacks the keys.
  static std::unique_ptr<GSettingsDesktopPictures> create(const GSettingsPictureKeys& keys, const ScreenProviding& screens);

  [[nodiscard]] std::vector<DisplayIdentifier> connectedDisplays() const override;
  [[nodiscard]] bool sharesOnePictureAcrossDisplays() const override { return true; }
  [[nodiscard]] std::optional<DesktopPicture> currentPicture(const DisplayIdentifier& display) override;
  [[nodiscard]] std::optional<std::string> setPicture(const DisplayIdentifier& display, const DesktopPicture& picture) override;

 private:
  GSettingsDesktopPictures(GSettingsPictureKeys keys, const ScreenProviding& screens, GObjectPtr<GSettings> settings,
                           bool hasDarkStyleKey);
  std::optional<std::string> readAddress(const std::string& key) const;
  // What the key holds for `address`: the address itself, or for a path key
  // its path (none for an address that names no local file).
  std::optional<std::string> storedForm(const std::string& address) const;
  bool isDefault(const std::string& key, const std::string& stored) const;
  bool writeAddress(const std::string& key, const std::string& address);

  GSettingsPictureKeys keys_;
  const ScreenProviding& screens_;
  bool hasDarkStyleKey_;
  GObjectPtr<GSettings> settings_;
};

}  // namespace orvelle
