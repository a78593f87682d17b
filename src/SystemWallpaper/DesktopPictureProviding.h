#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/DisplayIdentifier.h"

namespace orvelle {

// A desktop picture as the desktop keeps it: the absolute file URL text of the
// picture, and the other pictures some desktops keep for the same display, by
// a name of the desktop's own (GNOME's dark style: "dark"; Xfce's workspaces:
// "workspace<n>").
struct DesktopPicture {
  std::string address;
  std::map<std::string, std::string> variants;

  bool operator==(const DesktopPicture&) const = default;
};

// The desktop's picture of each connected display, read and set. Every call
// runs on the main thread and answers before it returns.
class DesktopPictureProviding {
 public:
  virtual ~DesktopPictureProviding() = default;

  // The connected displays in the platform's order (primary first); displays
  // without an identifier are left out.
  [[nodiscard]] virtual std::vector<DisplayIdentifier> connectedDisplays() const = 0;

  // True where the desktop has one picture for all monitors: there one frame
  // is set for all of them.
  [[nodiscard]] virtual bool sharesOnePictureAcrossDisplays() const = 0;

  // The display's current picture; none when it cannot be read or the display
  // shows no picture file.
  [[nodiscard]] virtual std::optional<DesktopPicture> currentPicture(const DisplayIdentifier& display) = 0;

  // Makes `picture` the display's picture, scaled to fill the display and
  // cropped where it does not fit; where the desktop keeps other pictures, each
  // becomes its variant of that name, or the picture itself. Returns none on
  // success, else what failed.
  [[nodiscard]] virtual std::optional<std::string> setPicture(const DisplayIdentifier& display,
                                                              const DesktopPicture& picture) = 0;
};

}  // namespace orvelle
