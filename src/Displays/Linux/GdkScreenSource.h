#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "Displays/ScreenProviding.h"
#include "Foundation/ObserverList.h"
#include "Platform/GLibHandles.h"
#include "Platform/LogindSleepSignal.h"

namespace orvelle {

// The screens of a GdkDisplay: its monitors in order, their geometry in
// logical pixels (points) and scale factor, and an identifier per physical
// display (X11: from the RandR output's EDID or connector name; Wayland: from
// the compositor's make and model, else the output's connector name). Screen changes are coalesced into one
// report on the next idle pass. Wake comes from logind's PrepareForSleep(false),
// heard through the shared LogindSleepSignal; without logind there is simply
// no wake report.
class GdkScreenSource final : public ScreenProviding {
 public:
  GdkScreenSource(GdkDisplay* display, LogindSleepSignal& sleepSignal);
  ~GdkScreenSource() override;

  GdkScreenSource(const GdkScreenSource&) = delete;
  GdkScreenSource& operator=(const GdkScreenSource&) = delete;

  [[nodiscard]] std::vector<ScreenDescription> screens() const override;
  [[nodiscard]] std::optional<ScreenPoint> pointerLocation() const override;
  [[nodiscard]] Subscription observeScreenParametersChanged(std::function<void()> action) override;
  [[nodiscard]] Subscription observeWake(std::function<void()> action) override;

  // Whether the logind wake signal is heard (for tests).
  [[nodiscard]] bool isListeningForWake() const { return sleepSignal_.isListening(); }

 private:
  static void onMonitorsChanged(GObject* source, gpointer self);
  static void onMonitorAddedOrRemoved(GdkDisplay* display, GdkMonitor* monitor, gpointer self);
  static gboolean deliverScreenParametersChanged(gpointer self);
  void scheduleScreenParametersChanged();

  GdkDisplay* display_;
  ObserverList<> screenObservers_;
  ObserverList<> wakeObservers_;
  LogindSleepSignal& sleepSignal_;
  // Last, so they end first.
  Subscription sleepObservation_;
  SourceId pendingReport_;
  SignalConnection monitorAdded_;
  SignalConnection monitorRemoved_;
  SignalConnection monitorsChanged_;
  SignalConnection sizeChanged_;
};

}  // namespace orvelle
