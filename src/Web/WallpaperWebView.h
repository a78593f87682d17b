#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Foundation/Scheduler.h"
#include "Foundation/StillImage.h"
#include "Web/PageScripts.h"

namespace orvelle {

// A still image of the web view as the toolkit holds it; encoded only when
// someone asks for the bytes.
class WallpaperFrame {
 public:
  virtual ~WallpaperFrame() = default;
  // Encodes the frame as PNG and hands the result (none on failure) to
  // `completion` on the main loop. Encoding a full screen takes long enough to
  // stall the main loop, so an implementation may do it elsewhere.
  virtual void encodeImage(std::function<void(std::optional<StillImage>)> completion) const = 0;
};

using WallpaperFramePtr = std::shared_ptr<const WallpaperFrame>;

// What the renderer's logic asks of its web view and the views around it.
class WallpaperWebView {
 public:
  virtual ~WallpaperWebView() = default;

  // A network (or other non-file) address.
  virtual void loadRequest(const std::string& address) = 0;
  // A file address whose page may read within `readableFolder` only.
  virtual void loadFile(const std::string& address, const std::string& readableFolder) = 0;
  virtual void stopLoading() = 0;
  // A load is under way (requested or started, not yet committed or ended).
  [[nodiscard]] virtual bool isLoading() const = 0;

  // Replaces the scripts injected at document start: `mainFrameScript` into the
  // main frame, then `allFramesScript` into every frame. Documents created from
  // now on get them; the current document keeps what it has.
  virtual void setPageScripts(const std::string& mainFrameScript, const std::string& allFramesScript) = 0;

  // Runs `script` in the page's main frame without waiting for its result;
  // `finished` runs on the main loop once the script has run (or could not).
  virtual void evaluateInMainFrame(const std::string& script, std::function<void()> finished) = 0;

  // Delivers event `name` with `payload` (JSON text or "null") to the page's
  // bridge, as `eventDeliveryScript` does; `finished` as for evaluateInMainFrame.
  // Events reach the page in the order they were delivered.
  virtual void deliverPageEvent(const std::string& name, const std::string& payload, std::function<void()> finished) {
    evaluateInMainFrame(eventDeliveryScript(name, payload), std::move(finished));
  }

  // Asynchronous; `completion` runs on the main loop with the visible area, or nullptr.
  virtual void takeSnapshot(std::function<void(WallpaperFramePtr)> completion) = 0;

  // A hidden web view stops drawing, and its page is told it is hidden.
  virtual void setWebViewHidden(bool hidden) = 0;
  [[nodiscard]] virtual bool isWebViewHidden() const = 0;
  // Runs `drawn` on the main loop once the page, shown again, has drawn a
  // frame (or could not: the view went away).
  virtual void whenPageDrawn(std::function<void()> drawn) = 0;

  // Shows `frame` stretched over the web view (nullptr: an empty, black view).
  virtual void showPausedFrame(WallpaperFramePtr frame) = 0;
  // Hides the paused-frame view and lets go of its image.
  virtual void hidePausedFrame() = 0;
  // Lets the page show through the paused frame over `duration`, then hides
  // it as hidePausedFrame() does; showPausedFrame() or hidePausedFrame()
  // meanwhile ends the fade.
  virtual void fadeOutPausedFrame(Duration duration) = 0;

  virtual void setAllMediaPlaybackSuspended(bool suspended) = 0;

  // The address of the page on screen, if any.
  [[nodiscard]] virtual std::optional<std::string> currentAddress() const = 0;
};

}  // namespace orvelle
