/*
 * Builds the Linux system conditions from one watcher per source and answers the
 * SystemConditionEvents queries by asking those watchers. start() runs once, whichever of
 * learnInitialReadings(), observe() or watchPowerSource() comes first. It reads the sysfs thermal
 * zones, may start the thermal and X11 DPMS polls, and asks for both buses asynchronously. The bus
 * callbacks create the watchers, which share requests_ and send events through deliver() to
 * handler_. Each answer to a counted request calls checkSettled(), which runs the ready callback
 * once all answers are in, unless the timeout has run it first.
 */
#include "Playback/Linux/LinuxSystemConditionEvents.h"

#include <algorithm>
#include <utility>

#include "Platform/DBusProxyReadings.h"

namespace orvelle {

LinuxSystemConditionEvents::LinuxSystemConditionEvents(Scheduler& scheduler, LogindSleepSignal& sleepSignal)
    : LinuxSystemConditionEvents(scheduler, sleepSignal, Options{}) {}

LinuxSystemConditionEvents::LinuxSystemConditionEvents(Scheduler& scheduler, LogindSleepSignal& sleepSignal, Options options)
    : scheduler_(scheduler), sleepSignal_(sleepSignal), options_(std::move(options)), thermalZones_(options_.thermalRoot) {}

// Members end in reverse order: the bus requests are cancelled first, then
// each watcher cancels its own, before the request count they share.
LinuxSystemConditionEvents::~LinuxSystemConditionEvents() = default;

// The zones are read from sysfs once, on the first call; after that only pollThermalZones()
// updates the stored state. The result is the higher of the stored sysfs state and
// serious-or-nominal from power-profiles-daemon, in the enum's order.
ThermalState LinuxSystemConditionEvents::thermalState() const {
  if (!thermalZonesRead_) {
    thermalZonesRead_ = true;
    sysfsThermalState_ = thermalZones_.read();
    if (!thermalZones_.hasZones()) {
      log_.info("no thermal zones with trip points under " + thermalZones_.root() + "; the thermal state comes from power-profiles-daemon alone");
    }
  }
  const bool degraded = powerProfiles_ && powerProfiles_->performanceDegradedByHeat();
  return std::max(degraded ? ThermalState::serious : ThermalState::nominal, sysfsThermalState_);
}

void LinuxSystemConditionEvents::learnInitialReadings(std::function<void()> ready) {
  initialReadingsReady_ = std::move(ready);
  start();
  // The ready callback runs at most once: the timeout and checkSettled() both take it with
  // std::exchange, and whichever comes second finds it empty.
  initialReadingsWait_ = scheduler_.scheduleAfter(initialReadingsTimeout, SchedulerClock::monotonic, [this] {
    log_.info("system services did not all answer in time; starting with the readings known so far");
    if (auto ready = std::exchange(initialReadingsReady_, nullptr)) ready();
  });
  // Covers a call made after start() when every request has already been answered: ready then runs
  // here, at once.
  checkSettled();
}

void LinuxSystemConditionEvents::checkSettled() {
  // Called on every answer through requests_. It does nothing while no one waits or while requests
  // are still outstanding.
  if (!initialReadingsReady_ || !settled()) return;
  // The timeout is dropped before ready runs.
  initialReadingsWait_.reset();
  std::exchange(initialReadingsReady_, nullptr)();
}

void LinuxSystemConditionEvents::observe(EventHandler handler) {
  handler_ = std::move(handler);
  start();
}

void LinuxSystemConditionEvents::watchPowerSource(std::function<void()> changed, std::function<void()> unavailable) {
  powerSourceChanged_ = std::move(changed);
  powerSourceUnavailable_ = std::move(unavailable);
  start();
  // If the system bus failed before any callback was set, the report in onSystemBus found nothing
  // to call, so it is made here. The flag inside keeps it to one report.
  if (systemBusFailed_) reportPowerSourceUnavailable();
}

void LinuxSystemConditionEvents::start() {
  // Later calls are no-ops, so each of the three entry points can call this freely.
  if (started_) return;
  started_ = true;
  (void)thermalState();
  // The thermalState() call above has already read the zones, so hasZones() is known here; with no
  // zones nothing is polled.
  if (thermalZones_.hasZones()) {
    thermalPoll_ = scheduler_.scheduleRepeating(pollInterval, std::chrono::seconds(5), [this] { pollThermalZones(); });
  }
  if (options_.watchX11DisplayPower) {
    displayPower_ = std::make_unique<X11DpmsPoller>(scheduler_, pollInterval, [this](SystemConditionEvent e, const char* n) { deliver(e, n); });
  }
  // One request is counted per bus before either request is made, so settled() stays false until
  // both buses have answered.
  requests_.started();
  requests_.started();
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), onSystemBus, this);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), onSessionBus, this);
}

void LinuxSystemConditionEvents::deliver(SystemConditionEvent event, const char* eventName) {
  if (handler_) handler_(event, eventName);
}

void LinuxSystemConditionEvents::powerSourceChanged() {
  if (powerSourceChanged_) powerSourceChanged_();
}

void LinuxSystemConditionEvents::reportPowerSourceUnavailable() {
  // The flag is set only when a callback exists, so a callback set later can still receive the
  // report.
  if (powerSourceUnavailableReported_ || !powerSourceUnavailable_) return;
  powerSourceUnavailableReported_ = true;
  powerSourceUnavailable_();
}

void LinuxSystemConditionEvents::onSystemBus(GObject*, GAsyncResult* result, gpointer data) {
  bool cancelled = false;
  std::string error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(finishAsync(g_bus_get_finish, result, cancelled, error));
  // A cancelled request returns before self is used, because cancellation comes from this object's
  // destruction.
  if (cancelled) return;
  auto* self = static_cast<LinuxSystemConditionEvents*>(data);
  // The watchers created below count their own requests while this Answer is still alive, so the
  // count cannot reach zero between the two.
  PendingRequests::Answer answer(self->requests_);
  if (!bus) {
    self->log_.info("system bus not available (" + error + "); logind, UPower and power-profiles-daemon conditions keep their defaults");
    self->systemBusFailed_ = true;
    self->reportPowerSourceUnavailable();
    return;
  }
  // deliver() drops events while no handler has been set through observe().
  auto sink = [self](SystemConditionEvent event, const char* name) { self->deliver(event, name); };
  self->logind_ = std::make_unique<LogindSessionWatcher>(bus.get(), self->sleepSignal_, self->scheduler_, self->requests_, sink);
  self->upower_ = std::make_unique<UPowerWatcher>(bus.get(), self->requests_, [self] { self->powerSourceChanged(); },
                                                   [self] { self->reportPowerSourceUnavailable(); });
  self->powerProfiles_ = std::make_unique<PowerProfilesWatcher>(bus.get(), self->requests_, sink);
}

void LinuxSystemConditionEvents::onSessionBus(GObject*, GAsyncResult* result, gpointer data) {
  bool cancelled = false;
  std::string error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(finishAsync(g_bus_get_finish, result, cancelled, error));
  if (cancelled) return;
  auto* self = static_cast<LinuxSystemConditionEvents*>(data);
  // As in onSystemBus, this Answer ends after the watchers have counted their requests.
  PendingRequests::Answer answer(self->requests_);
  if (!bus) {
    self->log_.info("session bus not available (" + error + "); screen saver and display power changes from it go unnoticed");
    return;
  }
  auto sink = [self](SystemConditionEvent event, const char* name) { self->deliver(event, name); };
  self->screenSavers_ = std::make_unique<ScreenSaverWatcher>(bus.get(), self->requests_, sink);
  self->displayConfig_ = std::make_unique<MutterDisplayPowerWatcher>(bus.get(), self->requests_, sink);
}

void LinuxSystemConditionEvents::pollThermalZones() {
  const ThermalState state = thermalZones_.read();
  // Only a change is reported.
  if (state == sysfsThermalState_) return;
  sysfsThermalState_ = state;
  deliver(SystemConditionEvent::thermalStateDidChange, "thermal zone trip point");
}

}  // namespace orvelle
