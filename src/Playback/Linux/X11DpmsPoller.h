#pragma once

#include "Foundation/Log.h"
#include "Foundation/Scheduler.h"
#include "Platform/X11Handles.h"
#include "Playback/Linux/ConditionEventSink.h"

namespace orvelle {

// The X11 DPMS level of $DISPLAY, polled every `interval` (the extension sends
// no change events): standby, suspend and off are displays asleep. Only a
// change counts; the level at start is the baseline. Does nothing under
// Wayland, where an X display is XWayland and its DPMS says nothing.
class X11DpmsPoller {
 public:
  X11DpmsPoller(Scheduler& scheduler, Duration interval, ConditionEventSink sink);
  ~X11DpmsPoller();
  X11DpmsPoller(const X11DpmsPoller&) = delete;
  X11DpmsPoller& operator=(const X11DpmsPoller&) = delete;

 private:
  [[nodiscard]] bool readAsleep() const;
  void poll();

  ConditionEventSink sink_;
  bool asleep_ = false;
  XDisplayPtr display_;
  Logger log_{LogCategory::playbackpolicy};
  ScheduledTaskHandle poll_;
};

}  // namespace orvelle
