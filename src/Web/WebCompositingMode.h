#pragma once

#include <optional>
#include <string>

namespace orvelle {

// How the engine puts pages on screen. On: the page is drawn into layers the
// engine composites into a buffer of its own, and the window only shows that
// buffer. Off: the page paints straight into the window, as any widget does.
enum class WebCompositingMode { on, off };

enum class DisplayServer { x11, wayland, other };

// What the display offers the wallpaper's windows.
struct CompositingSituation {
  DisplayServer server = DisplayServer::x11;
  // X11: a compositing manager holds the screen's _NET_WM_CM_S selection.
  bool compositingManagerRunning = false;
  // WEBKIT_DISABLE_COMPOSITING_MODE is set: the engine keeps the mode off whatever we ask.
  bool engineCompositingDisabled = false;

  friend bool operator==(const CompositingSituation&, const CompositingSituation&) = default;
};

struct WebCompositingChoice {
  WebCompositingMode mode = WebCompositingMode::on;
  // Why, for the log.
  std::string reason;

  friend bool operator==(const WebCompositingChoice&, const WebCompositingChoice&) = default;
};

// Without a compositing manager on X11, a window closing over the wallpaper
// leaves its area to be repainted by the wallpaper's window; in compositing
// mode the engine does not repaint it until the page draws again, so a still
// page shows a black hole. Painting straight into the window repaints it. A
// compositor (every Wayland one, an X11 compositing manager) keeps each
// window's picture, so there the engine's compositing mode stays on.
WebCompositingChoice chooseWebCompositingMode(const CompositingSituation& situation);

// Follows the situation and says (once) when the mode is chosen and whenever it changes.
class WebCompositingModeChooser {
 public:
  // The new mode when it differs from the last one (or is the first);
  // none when it stays.
  std::optional<WebCompositingMode> update(const CompositingSituation& situation);
  // The mode chosen last; on before the first update.
  [[nodiscard]] WebCompositingMode mode() const { return last_ ? last_->mode : WebCompositingMode::on; }

 private:
  std::optional<WebCompositingChoice> last_;
};

const char* webCompositingModeName(WebCompositingMode mode);

}  // namespace orvelle
