#pragma once

#include <gtk/gtk.h>

#include <set>
#include <vector>

#include "Displays/DesktopWindowsProviding.h"
#include "Foundation/ObserverList.h"
#include "Foundation/Scheduler.h"

namespace orvelle {

// The application windows of an X11 display as the window manager lists them
// (EWMH): its client list, each client's state, workspace and frame, and the
// workspace shown. Follows their changes through property and structure events.
// Without an EWMH window manager there is no list, and nothing covers a display.
class X11DesktopWindows final : public DesktopWindowsProviding {
 public:
  X11DesktopWindows(GdkDisplay* display, Scheduler& scheduler);
  ~X11DesktopWindows() override;
  X11DesktopWindows(const X11DesktopWindows&) = delete;
  X11DesktopWindows& operator=(const X11DesktopWindows&) = delete;

  [[nodiscard]] std::vector<DesktopWindow> windows() const override { return windows_; }
  [[nodiscard]] Subscription observeChanges(std::function<void()> action) override;

 private:
  static GdkFilterReturn filterEvent(GdkXEvent* xevent, GdkEvent* event, gpointer data);
  void scheduleRead();
  void read();

  GdkDisplay* display_;
  Scheduler& scheduler_;
  std::vector<DesktopWindow> windows_;
  // The clients and frames whose changes reach us.
  std::set<unsigned long> watched_;
  ObserverList<> observers_;
  bool filterInstalled_ = false;
  ScheduledTaskHandle read_;
};

}  // namespace orvelle
