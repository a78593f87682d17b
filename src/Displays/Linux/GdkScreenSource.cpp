/*
 * Reports the monitors of a GdkDisplay as ScreenDescriptions and tells observers when they change
 * or the machine wakes. Four GTK signals (monitor added, monitor removed, monitors changed, screen
 * size changed) all lead to one idle callback, so a burst of them reaches observers as a single
 * notification. Wake reports come from the shared logind sleep signal when it reports sleeping as
 * false. screens() is rebuilt from GDK and the identity lookup on each call, pairing the two lists
 * by monitor index.
 */
#include "Displays/Linux/GdkScreenSource.h"

#include "Displays/Linux/LinuxDisplayIdentity.h"
#include "Foundation/Log.h"

namespace orvelle {

GdkScreenSource::GdkScreenSource(GdkDisplay* display, LogindSleepSignal& sleepSignal) : display_(display), sleepSignal_(sleepSignal) {
  monitorAdded_ = connectSignal(display_, "monitor-added", onMonitorAddedOrRemoved, this);
  monitorRemoved_ = connectSignal(display_, "monitor-removed", onMonitorAddedOrRemoved, this);
  GdkScreen* screen = gdk_display_get_default_screen(display_);
  monitorsChanged_ = connectSignal(screen, "monitors-changed", onMonitorsChanged, this);
  sizeChanged_ = connectSignal(screen, "size-changed", onMonitorsChanged, this);
  sleepObservation_ = sleepSignal_.observe([this](bool sleeping) {
    if (!sleeping) wakeObservers_.notify();
  });
}

GdkScreenSource::~GdkScreenSource() = default;

std::vector<ScreenDescription> GdkScreenSource::screens() const {
  std::vector<ScreenDescription> result;
  // identifiers is indexed like gdk_display_get_monitor; where it is shorter, a monitor gets no
  // identifier and an empty name.
  const auto identifiers = displayIdentifiersForMonitors(display_);
  const int count = gdk_display_get_n_monitors(display_);
  for (int index = 0; index < count; ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display_, index);
    if (!monitor) continue;
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    ScreenDescription screen;
    screen.frame = ScreenFrame{static_cast<double>(geometry.x), static_cast<double>(geometry.y),
                               static_cast<double>(geometry.width), static_cast<double>(geometry.height)};
    screen.scaleFactor = gdk_monitor_get_scale_factor(monitor);
    if (index < static_cast<int>(identifiers.size())) screen.identifier = identifiers[index].identifier;
    screen.name = index < static_cast<int>(identifiers.size()) ? identifiers[index].name : std::string();
    if (const char* model = gdk_monitor_get_model(monitor)) screen.localizedName = model;
    // GTK 3 names the connector only through the screen (RandR output, or
    // xdg-output's name on Wayland).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const GCharPtr connector(gdk_screen_get_monitor_plug_name(gdk_display_get_default_screen(display_), index));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (connector) screen.connectorName = connector.get();
    result.push_back(std::move(screen));
  }
  // The primary monitor first, as the platform's own screen list has it.
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display_)) {
    // Moves the primary monitor to the front and keeps the others in order; the search starts at 1
    // because a primary already first needs no move. Monitors A, B (primary), C become B, A, C.
    for (int index = 1; index < count && index < static_cast<int>(result.size()); ++index) {
      if (gdk_display_get_monitor(display_, index) == primary) {
        // Copied out before the erase, so the element survives its removal from the vector.
        auto moved = result[index];
        result.erase(result.begin() + index);
        result.insert(result.begin(), std::move(moved));
        break;
      }
    }
  }
  return result;
}

std::optional<ScreenPoint> GdkScreenSource::pointerLocation() const {
  GdkSeat* seat = gdk_display_get_default_seat(display_);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0;
  int y = 0;
  // The null argument skips returning the screen; x and y stay 0 if GDK writes nothing.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return ScreenPoint{static_cast<double>(x), static_cast<double>(y)};
}

Subscription GdkScreenSource::observeScreenParametersChanged(std::function<void()> action) {
  return screenObservers_.add(std::move(action));
}

Subscription GdkScreenSource::observeWake(std::function<void()> action) { return wakeObservers_.add(std::move(action)); }

void GdkScreenSource::onMonitorsChanged(GObject*, gpointer self) {
  static_cast<GdkScreenSource*>(self)->scheduleScreenParametersChanged();
}

void GdkScreenSource::onMonitorAddedOrRemoved(GdkDisplay*, GdkMonitor*, gpointer self) {
  static_cast<GdkScreenSource*>(self)->scheduleScreenParametersChanged();
}

void GdkScreenSource::scheduleScreenParametersChanged() {
  // A report already queued will cover this change too, so at most one idle source is pending at a
  // time.
  if (pendingReport_) return;
  pendingReport_ = SourceId(g_idle_add(deliverScreenParametersChanged, this));
}

gboolean GdkScreenSource::deliverScreenParametersChanged(gpointer data) {
  auto* self = static_cast<GdkScreenSource*>(data);
  // pendingReport_ is cleared before notifying, so a change that arrives during notification
  // schedules a fresh report; this source itself ends by returning G_SOURCE_REMOVE.
  self->pendingReport_.forget();
  self->screenObservers_.notify();
  return G_SOURCE_REMOVE;
}

}  // namespace orvelle
