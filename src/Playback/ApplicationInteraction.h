#pragma once

#include <functional>

#include "Foundation/Subscription.h"

namespace orvelle {

// What interaction mode needs from the platform: bringing the application to
// the front, hearing Escape, and hearing that the user went elsewhere.
//
// Contract for an adapter (all on the main loop):
// - activateApplication(): make the application the active one, ignoring
//   other applications, so that key presses reach its windows (GTK: present
//   the application's wallpaper windows with a real event time).
// - monitorEscapeKey(onEscape): while the returned token lives, watch every
//   key press meant for any window of the application. An Escape press
//   (GDK_KEY_Escape) is swallowed — no window or page receives it, nor its
//   release — and reported through onEscape. Every other key press and
//   release is passed on unchanged. An empty token means the platform refused
//   to install the monitor; nothing is reported then.
// - observeApplicationDeactivation(onDeactivation): while the returned token
//   lives, report once per change when the application stops being the active
//   one (no window of the application holds the keyboard focus any more, for
//   example because the user switched to another application). Focus moving
//   between the application's own windows is not a deactivation. An empty
//   token means the platform refused.
// - Callbacks are invoked from the main loop, never from inside the
//   registering call. A callback may end its own registration (and others)
//   while it runs: the adapter keeps the function alive for the duration of
//   the call and reports nothing after its token is gone.
// - Destroying a token after the adapter itself is gone must be safe.
class ApplicationInteraction {
 public:
  virtual ~ApplicationInteraction() = default;

  virtual void activateApplication() = 0;
  [[nodiscard]] virtual Subscription monitorEscapeKey(std::function<void()> onEscape) = 0;
  [[nodiscard]] virtual Subscription observeApplicationDeactivation(std::function<void()> onDeactivation) = 0;
};

}  // namespace orvelle
