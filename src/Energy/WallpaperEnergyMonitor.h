#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Energy/ProcessResourceSampling.h"
#include "Energy/WallpaperEnergyReport.h"
#include "Foundation/Log.h"
#include "Foundation/Observable.h"
#include "Foundation/Scheduler.h"

namespace orvelle {

// Measures what the live wallpaper costs while somebody looks at the figures:
// from the first beginObserving() to the matching last endObserving() it takes
// a snapshot of Orvelle and its web processes every 2 seconds and publishes
// the report of each interval. While nobody observes it costs nothing.
// Confined to the main thread.
class WallpaperEnergyMonitor {
 public:
  using ProcessIdentifiersProvider = std::function<ProcessIdentifiers()>;

  // The provider supplies the web processes; the monitor adds `ownProcess`.
  // `scheduler` must outlive the monitor.
  WallpaperEnergyMonitor(std::unique_ptr<ProcessResourceSampling> sampler, ProcessIdentifiersProvider processIdentifiersProvider,
                         ProcessIdentifier ownProcess, Scheduler& scheduler);
  WallpaperEnergyMonitor(const WallpaperEnergyMonitor&) = delete;
  WallpaperEnergyMonitor& operator=(const WallpaperEnergyMonitor&) = delete;

  static constexpr Duration samplingInterval{2000};

  // Absent until the first report after launch; afterwards the last one, also
  // while not measuring.
  [[nodiscard]] const std::optional<WallpaperEnergyReport>& latestReport() const { return latestReport_.get(); }
  // Told when latestReport changes (an equal report tells nobody).
  [[nodiscard]] Subscription subscribe(std::function<void()> observer) { return latestReport_.subscribe(std::move(observer)); }

  void beginObserving();
  void endObserving();

  [[nodiscard]] bool isMeasuring() const { return samplingTimer_ != nullptr; }
  [[nodiscard]] int observerCount() const { return observerCount_; }

 private:
  ProcessResourceSnapshot takeSnapshot();
  void sample();

  Observable<std::optional<WallpaperEnergyReport>> latestReport_;
  std::unique_ptr<ProcessResourceSampling> sampler_;
  ProcessIdentifiersProvider processIdentifiersProvider_;
  ProcessIdentifier ownProcess_;
  Scheduler& scheduler_;
  std::optional<ProcessResourceSnapshot> previousSnapshot_;
  int observerCount_ = 0;
  Logger log_{LogCategory::energy};
  // Last, so it is cancelled before anything it uses goes away.
  ScheduledTaskHandle samplingTimer_;
};

}  // namespace orvelle
