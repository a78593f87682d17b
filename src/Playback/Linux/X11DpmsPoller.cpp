/*
 * Polls the X server's DPMS level for $DISPLAY and reports the displays sleeping or waking. The
 * constructor opens the display, checks the extension, records the starting level without
 * reporting it and schedules poll. poll reads the level again and reports only a change from
 * asleep_.
 */
#include "Playback/Linux/X11DpmsPoller.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Xlib last: its macros (None, Bool, Status) clash with everything else.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace orvelle {

X11DpmsPoller::X11DpmsPoller(Scheduler& scheduler, Duration interval, ConditionEventSink sink) : sink_(std::move(sink)) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* sessionType = std::getenv("XDG_SESSION_TYPE");
  // No DISPLAY, or any sign of Wayland, leaves display_ empty and nothing scheduled.
  if (!display || !*display || (wayland && *wayland) || (sessionType && std::strcmp(sessionType, "wayland") == 0)) return;
  display_.reset(XOpenDisplay(display));
  int eventBase = 0;
  int errorBase = 0;
  if (!display_ || !DPMSQueryExtension(display_.get(), &eventBase, &errorBase) || !DPMSCapable(display_.get())) {
    log_.info(std::string("X11 DPMS not available on ") + display + "; display sleep from it goes unnoticed");
    display_.reset();
    return;
  }
  asleep_ = readAsleep();
  poll_ = scheduler.scheduleRepeating(interval, std::chrono::seconds(5), [this] { poll(); });
}

X11DpmsPoller::~X11DpmsPoller() {
  // Released explicitly, so the polling task is gone while display_ and sink_ are still alive.
  poll_.reset();
}

bool X11DpmsPoller::readAsleep() const {
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  // DPMS switched off counts as awake, whatever level is reported.
  if (!display_ || !DPMSInfo(display_.get(), &level, &enabled) || !enabled) return false;
  return level == DPMSModeStandby || level == DPMSModeSuspend || level == DPMSModeOff;
}

void X11DpmsPoller::poll() {
  const bool asleep = readAsleep();
  if (asleep == asleep_) return;
  asleep_ = asleep;
  sink_(asleep ? SystemConditionEvent::displaysDidSleep : SystemConditionEvent::displaysDidWake, "X11 DPMS");
}

}  // namespace orvelle
