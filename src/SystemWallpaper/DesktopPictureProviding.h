#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/DisplayIdentifier.h"

namespace orvelle {

// A desktop picture as the desktop keeps it: the absolute file URL text of the
// picture, and, on desktops that keep a second picture for the dark style, that
// one as well.
struct DesktopPicture {
  std::string address;
  std::optional<std::string> darkStyleAddress;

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
  // cropped where it does not fit. Without a dark-style address the picture is
  // used for the dark style too. Returns none on success, else what failed.
  [[nodiscard]] virtual std::optional<std::string> setPicture(const DisplayIdentifier& display,
                                                              const DesktopPicture& picture) = 0;
};

}  // namespace orvelle
