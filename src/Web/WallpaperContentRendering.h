#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Foundation/ProcessIdentifiers.h"
#include "Foundation/Subscription.h"
#include "Foundation/StillImage.h"
#include "Web/WallpaperEnvironment.h"

namespace orvelle {

// The toolkit's view object, opaque to the core (a GtkWidget on Linux).
struct PlatformView;

// How the display coordinator drives one page's renderer.
class WallpaperContentRendering {
 public:
  virtual ~WallpaperContentRendering() = default;

  // The container to place as the window's content.
  [[nodiscard]] virtual PlatformView* view() const = 0;

  virtual void load(const std::string& address) = 0;
  // As load(), for a playlist moving on: the page on screen fades into the
  // next one once that has drawn, if it is seen playing.
  virtual void loadWithCrossFade(const std::string& address) = 0;
  virtual void reload() = 0;
  virtual void setPlaybackActive(bool active) = 0;
  // Other windows hide the whole display: the page stops drawing (it is
  // told it is hidden, as a background browser tab is) until uncovered.
  // Independent of playback: no "pause", and a paused page stays paused.
  virtual void setCovered(bool covered) = 0;
  virtual void updateEnvironment(const WallpaperEnvironment& environment) = 0;
  // Asynchronous: `completion` runs on the main loop with the image, or none.
  virtual void captureStillFrame(std::function<void(std::optional<StillImage>)> completion) = 0;
  [[nodiscard]] virtual ProcessIdentifiers webProcessIdentifiers() const = 0;

  // The address asked for could not be loaded: the built-in page shows in its
  // place until a retry (or another address) loads.
  [[nodiscard]] virtual bool failedToLoad() const = 0;
  // Told on the main thread whenever failedToLoad() changes.
  [[nodiscard]] virtual Subscription observeLoadFailure(std::function<void()> action) = 0;
};

}  // namespace orvelle
