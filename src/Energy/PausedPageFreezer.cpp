/*
 * Tracks wallpaper pages through Page handles and, while every page reports settled, samples the
 * processor time of each web content process once per interval. A process whose use over a window,
 * busiest interval left out, exceeds the threshold is frozen, and its handle is kept in frozen_.
 * Every change to a page or to the set of pages goes through pagesChanged(). That call stops
 * watching, dropping all readings, refusals and freeze handles, and starts again only when all
 * pages are settled.
 */
#include "Energy/PausedPageFreezer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace orvelle {

namespace {

std::string percentText(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", percent);
  return text;
}

}  // namespace

// Leaving runs pagesChanged(), so the processes frozen for the other pages are continued at once.
PausedPageFreezer::Page::~Page() {
  if (!owner_) return;
  auto& pages = owner_->pages_;
  pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
  owner_->pagesChanged();
}

void PausedPageFreezer::Page::setSettled(bool settled) {
  if (settled == settled_) return;
  settled_ = settled;
  if (owner_) owner_->pagesChanged();
}

PausedPageFreezer::PausedPageFreezer(Scheduler& scheduler, ProcessAccounting& accounting,
                                     std::function<ProcessIdentifiers()> contentProcesses, ProcessFreezing& freezing)
    : PausedPageFreezer(scheduler, accounting, std::move(contentProcesses), freezing, Settings()) {}

PausedPageFreezer::PausedPageFreezer(Scheduler& scheduler, ProcessAccounting& accounting,
                                     std::function<ProcessIdentifiers()> contentProcesses, ProcessFreezing& freezing, Settings settings)
    : scheduler_(scheduler),
      accounting_(accounting),
      contentProcesses_(std::move(contentProcesses)),
      freezing_(freezing),
      settings_(settings) {
  // At least one interval, so a decision always rests on two or more readings.
  settings_.windowIntervals = std::max(settings_.windowIntervals, 1);
}

PausedPageFreezer::~PausedPageFreezer() {
  // Pages that outlive the freezer are detached, so their destructors and setSettled() no longer
  // reach it.
  for (Page* page : pages_) page->owner_ = nullptr;
  stopWatching();
}

std::unique_ptr<PausedPageFreezer::Page> PausedPageFreezer::addPage() {
  // Built with new because Page's constructor is private and only this class is its friend.
  std::unique_ptr<Page> page(new Page(*this));
  pages_.push_back(page.get());
  pagesChanged();
  return page;
}

ProcessIdentifiers PausedPageFreezer::frozenProcesses() const {
  ProcessIdentifiers processes;
  for (const auto& [process, handle] : frozen_) processes.insert(process);
  return processes;
}

void PausedPageFreezer::pagesChanged() {
  // No pages counts as not settled, so nothing is watched without a page.
  const bool allSettled = !pages_.empty() && std::all_of(pages_.begin(), pages_.end(), [](const Page* page) { return page->settled_; });
  // Any change to the set of pages starts over: a page that left may have
  // shared a process with the others, and its process is about to be ended.
  stopWatching();
  if (allSettled) startWatching();
}

void PausedPageFreezer::startWatching() {
  watching_ = true;
  rescan();
  sampling_ = scheduler_.scheduleRepeating(settings_.sampleInterval, settings_.sampleInterval / 10, [this] { tick(); });
}

void PausedPageFreezer::stopWatching() {
  watching_ = false;
  sampling_.reset();
  readings_.clear();
  refused_.clear();
  if (frozen_.empty()) return;
  log_.info("continued " + std::to_string(frozen_.size()) + " stopped web process(es)");
  // The handles continue their processes as they go.
  frozen_.clear();
}

void PausedPageFreezer::tick() {
  // A page may navigate by itself before it is stopped, into a new process;
  // the list is read again once a window (reading it walks all of /proc).
  if (++ticksSinceScan_ >= settings_.windowIntervals) {
    rescan();
    return;
  }
  for (auto it = readings_.begin(); it != readings_.end();) {
    const ProcessIdentifier process = it->first;
    ++it;  // sample() may drop this entry
    sample(process);
  }
}

void PausedPageFreezer::rescan() {
  ticksSinceScan_ = 0;
  const ProcessIdentifiers current = contentProcesses_ ? contentProcesses_() : ProcessIdentifiers{};
  // Ended processes: their handles have nothing left to continue.
  for (auto it = frozen_.begin(); it != frozen_.end();) it = current.count(it->first) ? std::next(it) : frozen_.erase(it);
  for (auto it = readings_.begin(); it != readings_.end();) it = current.count(it->first) ? std::next(it) : readings_.erase(it);
  for (const ProcessIdentifier process : current) {
    if (frozen_.count(process) || refused_.count(process)) continue;
    // Creates an empty history for a new process; a known one keeps its readings.
    readings_[process];
    sample(process);
  }
}

void PausedPageFreezer::sample(ProcessIdentifier process) {
  const auto usage = accounting_.usage(process);
  if (!usage) {
    readings_.erase(process);  // gone, or not ours to read
    return;
  }
  auto& readings = readings_[process];
  const auto ticks = static_cast<double>(usage->userTime + usage->systemTime);
  readings.push_back({accounting_.monotonicNanoseconds(), static_cast<std::uint64_t>(ticks * accounting_.nanosecondsPerProcessorTick())});
  while (static_cast<int>(readings.size()) > settings_.windowIntervals + 1) readings.pop_front();
  if (static_cast<int>(readings.size()) < settings_.windowIntervals + 1) return;

  const double percent = sustainedUse(readings);
  if (percent <= settings_.thresholdPercentOfCore) return;
  // The readings go either way: a stopped process is no longer sampled, and a refused one is
  // skipped by rescan().
  readings_.erase(process);
  if (auto handle = freezing_.freeze(process)) {
    log_.info("stopped web process " + std::to_string(process) + " of a paused wallpaper: it kept using " + percentText(percent) +
              " % of a core");
    frozen_[process] = std::move(handle);
  } else {
    log_.error("could not stop web process " + std::to_string(process) + " of a paused wallpaper");
    refused_.insert(process);
  }
}

double PausedPageFreezer::sustainedUse(const std::deque<Reading>& readings) const {
  std::uint64_t elapsed = 0;
  std::uint64_t used = 0;
  std::uint64_t busiest = 0;
  std::uint64_t busiestElapsed = 0;
  for (std::size_t i = 1; i < readings.size(); ++i) {
    // A clock or counter that goes backwards counts as zero instead of wrapping.
    const std::uint64_t interval = readings[i].time > readings[i - 1].time ? readings[i].time - readings[i - 1].time : 0;
    const std::uint64_t work =
        readings[i].processorTime > readings[i - 1].processorTime ? readings[i].processorTime - readings[i - 1].processorTime : 0;
    elapsed += interval;
    used += work;
    // With >=, the last of several equal intervals is the one taken out.
    if (work >= busiest) {
      busiest = work;
      busiestElapsed = interval;
    }
  }
  // With a single interval nothing is left out. Example: five 1 s intervals using 500, 10, 10, 10
  // and 10 ms drop the 500 ms one, leaving 40 ms over 4 s, which is 1.0 % and does not exceed the
  // default threshold.
  if (readings.size() > 2) {
    elapsed -= busiestElapsed;
    used -= busiest;
  }
  if (elapsed == 0) return 0;
  return static_cast<double>(used) / static_cast<double>(elapsed) * 100.0;
}

}  // namespace orvelle
