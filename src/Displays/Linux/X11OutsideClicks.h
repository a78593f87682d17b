#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "Platform/GLibHandles.h"

struct _XDisplay;

namespace orvelle {

// An unmanaged wallpaper window takes the keyboard itself, and a window
// manager that keeps its own record of the focused window (i3) never hands
// the keyboard back to a window it believes focused already, so a click into
// that window would leave it with us. While watching, every button press on
// the display is heard (XInput 2 raw events on a connection of its own:
// nothing grabbed, nothing taken from the other clients), and a press over a
// top-level window that is not ours gives that window the keyboard the way a
// click-to-focus window manager does. Our window then loses the focus, which
// ends interaction mode.
class X11OutsideClicks {
 public:
  // Tells our own top-level windows (by X id) from everyone else's.
  using OwnWindowTest = std::function<bool(unsigned long)>;

  X11OutsideClicks(GdkDisplay* display, OwnWindowTest isOurs);
  ~X11OutsideClicks();
  X11OutsideClicks(const X11OutsideClicks&) = delete;
  X11OutsideClicks& operator=(const X11OutsideClicks&) = delete;

  void setWatching(bool watching);
  [[nodiscard]] bool isWatching() const { return watching_; }
  // How many presses it has heard while watching (each one judged at once).
  [[nodiscard]] int pressesJudged() const { return pressesJudged_; }

 private:
  struct ConnectionCloser {
    void operator()(_XDisplay* connection) const;
  };

  bool open();
  static gboolean readable(gint fd, GIOCondition condition, gpointer self);
  void pressed(unsigned long time);

  GdkDisplay* display_;
  OwnWindowTest isOurs_;
  std::unique_ptr<_XDisplay, ConnectionCloser> connection_;
  int inputOpcode_ = -1;
  bool failureLogged_ = false;
  bool watching_ = false;
  int pressesJudged_ = 0;
  // Declared after the connection: removed before it closes.
  SourceId readWatch_;
};

}  // namespace orvelle
