#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Energy/ProcessAccounting.h"
#include "Foundation/Log.h"
#include "Foundation/ProcessIdentifiers.h"
#include "Foundation/Scheduler.h"
#include "Energy/ProcessFreezing.h"
#include "Web/SettledPages.h"

namespace orvelle {

// Stops the web content processes of paused wallpapers that keep working.
//
// A page is told "pause" and most go quiet; some do not (a Worker keeps
// running whatever the view shows). Once every page is settled on its still
// frame, the processor time of each web content process is sampled; one that
// keeps using more than the threshold over a whole window is stopped. The
// engine does not say which process serves which view, so nothing is stopped
// unless every page is settled, and everything runs again, at once, as soon as
// any page is not (resume, a load, a page going away), before that page is
// told or asked anything.
class PausedPageFreezer : public SettledPages {
 public:
  struct Settings {
    Duration sampleInterval = std::chrono::seconds(1);
    // The window is this many sample intervals.
    int windowIntervals = 5;
    // Percent of one core, averaged over the window without its busiest
    // interval, so that one burst (a garbage collection, the page's own
    // handling of "pause") does not count as working.
    double thresholdPercentOfCore = 1.0;
  };

  // One wallpaper page. Starts not settled; leaving counts as not settled.
  class Page : public SettledPage {
   public:
    ~Page() override;
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    // Settled: paused, its still frame on screen and nothing loading.
    void setSettled(bool settled) override;
    [[nodiscard]] bool isSettled() const { return settled_; }

   private:
    friend class PausedPageFreezer;
    explicit Page(PausedPageFreezer& owner) : owner_(&owner) {}
    // None once the freezer has gone.
    PausedPageFreezer* owner_;
    bool settled_ = false;
  };

  // `contentProcesses` lists the web content processes there are now. Every
  // argument must outlive the freezer.
  PausedPageFreezer(Scheduler& scheduler, ProcessAccounting& accounting, std::function<ProcessIdentifiers()> contentProcesses,
                    ProcessFreezing& freezing);
  PausedPageFreezer(Scheduler& scheduler, ProcessAccounting& accounting, std::function<ProcessIdentifiers()> contentProcesses,
                    ProcessFreezing& freezing, Settings settings);
  // Lets every stopped process run again; pages left over take no more part.
  ~PausedPageFreezer() override;
  PausedPageFreezer(const PausedPageFreezer&) = delete;
  PausedPageFreezer& operator=(const PausedPageFreezer&) = delete;

  [[nodiscard]] std::unique_ptr<Page> addPage();
  [[nodiscard]] std::unique_ptr<SettledPage> watchPage() override { return addPage(); }

  [[nodiscard]] ProcessIdentifiers frozenProcesses() const;
  // Every page is settled and processes are being sampled.
  [[nodiscard]] bool isWatching() const { return watching_; }
  [[nodiscard]] const Settings& settings() const { return settings_; }

 private:
  struct Reading {
    std::uint64_t time = 0;
    std::uint64_t processorTime = 0;
  };

  void pagesChanged();
  void startWatching();
  void stopWatching();
  void tick();
  void rescan();
  void sample(ProcessIdentifier process);
  // Percent of one core over the full window, busiest interval left out.
  [[nodiscard]] double sustainedUse(const std::deque<Reading>& readings) const;

  Scheduler& scheduler_;
  ProcessAccounting& accounting_;
  std::function<ProcessIdentifiers()> contentProcesses_;
  ProcessFreezing& freezing_;
  Settings settings_;
  Logger log_{LogCategory::webrendering};

  std::vector<Page*> pages_;
  bool watching_ = false;
  int ticksSinceScan_ = 0;
  ScheduledTaskHandle sampling_;
  // Readings of the processes still running, oldest first.
  std::map<ProcessIdentifier, std::deque<Reading>> readings_;
  // Could not be stopped: not tried again while this watch lasts.
  ProcessIdentifiers refused_;
  std::map<ProcessIdentifier, std::unique_ptr<FrozenProcess>> frozen_;
};

}  // namespace orvelle
