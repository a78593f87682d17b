#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "Platform/GLibHandles.h"
#include "Web/WebCompositingMode.h"

namespace orvelle {

// Whether the display's windows are composited: on X11, whether a compositing
// manager holds the screen's _NET_WM_CM_S<n> selection (GDK watches its owner
// and says when one starts or stops); a Wayland compositor always composites.
class CompositingManagerWatcher {
 public:
  // `changed` runs with the new situation each time a manager starts or stops.
  CompositingManagerWatcher(GdkDisplay* display, std::function<void(const CompositingSituation&)> changed);
  CompositingManagerWatcher(const CompositingManagerWatcher&) = delete;
  CompositingManagerWatcher& operator=(const CompositingManagerWatcher&) = delete;

  [[nodiscard]] CompositingSituation situation() const;

 private:
  static void onCompositedChanged(GdkScreen* screen, gpointer self);

  GdkDisplay* display_;
  std::function<void(const CompositingSituation&)> changed_;
  SignalConnection compositedChanged_;
};

}  // namespace orvelle
