#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SystemWallpaper/DesktopPictureProviding.h"

namespace orvelle::testing {

// Desktop pictures kept in memory: what each display shows, which displays are
// connected, and a failure to hand out when a picture is set.
class FakeDesktopPictures final : public DesktopPictureProviding {
 public:
  struct SetCall {
    DisplayIdentifier display;
    DesktopPicture picture;
    bool operator==(const SetCall&) const = default;
  };

  std::vector<DisplayIdentifier> connected;
  bool onePicture = false;
  // What each display shows; a display without an entry cannot be read.
  std::map<DisplayIdentifier, DesktopPicture> pictures;
  // When set, setPicture() fails with this text and changes nothing.
  std::optional<std::string> setFailure;
  std::vector<SetCall> setCalls;
  // Runs at each setPicture(), before anything changes (to look at the disk then).
  std::function<void()> beforeSet;

  [[nodiscard]] std::vector<DisplayIdentifier> connectedDisplays() const override { return connected; }
  [[nodiscard]] bool sharesOnePictureAcrossDisplays() const override { return onePicture; }

  [[nodiscard]] std::optional<DesktopPicture> currentPicture(const DisplayIdentifier& display) override {
    const auto found = pictures.find(onePicture && !connected.empty() ? connected.front() : display);
    if (found == pictures.end()) return std::nullopt;
    return found->second;
  }

  [[nodiscard]] std::optional<std::string> setPicture(const DisplayIdentifier& display, const DesktopPicture& picture) override {
    if (beforeSet) beforeSet();
    setCalls.push_back(SetCall{display, picture});
    if (setFailure) return setFailure;
    pictures[onePicture && !connected.empty() ? connected.front() : display] = picture;
    return std::nullopt;
  }
};

}  // namespace orvelle::testing
