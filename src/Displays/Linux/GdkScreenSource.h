#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>

#include "Displays/ScreenProviding.h"
#include "Platform/GLibHandles.h"
#include "Platform/LogindSleepSignal.h"

namespace orvelle {

// The screens of a GdkDisplay: its monitors in order, their geometry in
// logical pixels (points) and scale factor, and an identifier per physical
// display (X11: from the RandR output's EDID or connector name; Wayland: from
// the compositor's make and model). Screen changes are coalesced into one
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
  using Observers = std::map<int, std::function<void()>>;

  static void onMonitorsChanged(GObject* source, gpointer self);
  static void onMonitorAddedOrRemoved(GdkDisplay* display, GdkMonitor* monitor, gpointer self);
  static gboolean deliverScreenParametersChanged(gpointer self);
  void scheduleScreenParametersChanged();
  Subscription add(const std::shared_ptr<Observers>& observers, std::function<void()> action);
  static void post(const std::shared_ptr<Observers>& observers);

  GdkDisplay* display_;
  int nextKey_ = 1;
  std::shared_ptr<Observers> screenObservers_ = std::make_shared<Observers>();
  std::shared_ptr<Observers> wakeObservers_ = std::make_shared<Observers>();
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
