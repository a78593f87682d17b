/*
 * Builds a snapshot of the requested processes. From the accounting it takes, per process, user
 * plus system ticks converted to nanoseconds and the memory footprint. It then sums graphics time
 * per process over every graphics device client whose creator names that process, and reads the
 * timestamp last. Every addition and conversion is checked, and a reading that would not fit is
 * left out instead of being stored.
 */
#include "Energy/ProcessResourceSampler.h"

#include <cmath>
#include <limits>
#include <set>

#include "Energy/NumericCharacters.h"
#include "Foundation/Utf8.h"

namespace orvelle {

namespace {

constexpr std::uint64_t maximum = std::numeric_limits<std::uint64_t>::max();

bool addWithoutOverflow(std::uint64_t& total, std::uint64_t value) {
  // Compares against the room left, since total + value could itself wrap.
  if (value > maximum - total) return false;
  total += value;
  return true;
}

// 2^64 as a double: the first value that no longer fits.
constexpr double beyondMaximum = 18446744073709551616.0;

std::optional<std::uint64_t> toNanoseconds(std::uint64_t ticks, double nanosecondsPerTick) {
  const double product = static_cast<double>(ticks) * nanosecondsPerTick;
  // 2^64 is exact as a double, so a product at or above it, a NaN or a negative product is
  // refused; anything below converts without overflow.
  if (!std::isfinite(product) || product < 0.0 || product >= beyondMaximum) return std::nullopt;
  return static_cast<std::uint64_t>(product);
}

}  // namespace

SystemProcessResourceSampler::SystemProcessResourceSampler(ProcessAccounting& accounting)
    : accounting_(accounting), nanosecondsPerMachTick_(accounting.nanosecondsPerProcessorTick()) {}

ProcessResourceSnapshot SystemProcessResourceSampler::snapshot(const ProcessIdentifiers& processIdentifiers) {
  ProcessResourceSnapshot snapshot;
  for (const ProcessIdentifier process : processIdentifiers) {
    const auto reading = accounting_.usage(process);
    if (!reading) continue;
    std::uint64_t ticks = reading->userTime;
    // An overflowing tick sum drops the whole process, memory included.
    if (!addWithoutOverflow(ticks, reading->systemTime)) continue;
    const auto nanoseconds = toNanoseconds(ticks, nanosecondsPerMachTick_);
    if (!nanoseconds) continue;
    snapshot.processorTimeInNanosecondsByProcess[process] = *nanoseconds;
    snapshot.memoryFootprintInBytesByProcess[process] = reading->memoryFootprintInBytes;
  }
  for (const auto& [process, nanoseconds] : graphicsTimeOfAllProcesses(processIdentifiers)) {
    // The accounting may report clients of processes that were not asked for; only the requested
    // ones are kept.
    if (processIdentifiers.count(process)) snapshot.graphicsTimeInNanosecondsByProcess[process] = nanoseconds;
  }
  // After every reading, so the interval covers them all.
  snapshot.timestampInNanoseconds = accounting_.monotonicNanoseconds();
  return snapshot;
}

std::map<ProcessIdentifier, std::uint64_t> SystemProcessResourceSampler::graphicsTimeOfAllProcesses(
    const ProcessIdentifiers& processIdentifiers) {
  std::map<ProcessIdentifier, std::uint64_t> totals;
  std::set<ProcessIdentifier> overflowed;
  const auto accelerators = accounting_.accelerators(processIdentifiers);
  if (!accelerators) return totals;
  for (const Accelerator& accelerator : *accelerators) {
    for (const AcceleratorUserClient& client : accelerator.userClients) {
      if (!client.creator || !client.appUsage) continue;
      const auto process = processIdentifierFromCreator(*client.creator);
      if (!process) continue;
      const auto time = accumulatedGraphicsTime(*client.appUsage);
      std::uint64_t& total = totals[*process];
      // A process with any client that overflows, alone or added to its other clients, is marked
      // and removed below, so no partial total is reported.
      if (!time || !addWithoutOverflow(total, *time)) overflowed.insert(*process);
    }
  }
  for (const ProcessIdentifier process : overflowed) totals.erase(process);
  return totals;
}

std::optional<ProcessIdentifier> SystemProcessResourceSampler::processIdentifierFromCreator(std::string_view creator) {
  constexpr std::string_view prefix = "pid ";
  if (creator.substr(0, prefix.size()) != prefix) return std::nullopt;
  // The run of numeric characters may hold digits of any script; only ASCII
  // ones make a number.
  std::size_t position = prefix.size();
  std::size_t end = position;
  bool onlyAsciiDigits = true;
  // Reads whole code points while they are numeric; invalid UTF-8 or a non-numeric character ends
  // the run. For "pid 412, name" the run is 412 and stops at the comma; for "pid 41٢" the run
  // holds a non-ASCII digit, so no number results rather than 41.
  while (end < creator.size()) {
    std::size_t next = end;
    const auto codePoint = utf8::decodeNext(creator, next);
    if (!codePoint || !isNumericCharacter(*codePoint)) break;
    if (*codePoint > U'9' || *codePoint < U'0') onlyAsciiDigits = false;
    end = next;
  }
  if (end == position || !onlyAsciiDigits) return std::nullopt;
  std::int64_t value = 0;
  for (; position < end; ++position) {
    // The run is all ASCII here, so each byte is one digit.
    value = value * 10 + (creator[position] - '0');
    // Checked after each digit, so an overly long run returns none.
    if (value > std::numeric_limits<ProcessIdentifier>::max()) return std::nullopt;
  }
  return static_cast<ProcessIdentifier>(value);
}

std::optional<std::uint64_t> SystemProcessResourceSampler::accumulatedGraphicsTime(const std::vector<UsageEntry>& appUsage) {
  std::uint64_t total = 0;
  for (const UsageEntry& entry : appUsage) {
    const auto time = entry.find("accumulatedGPUTime");
    if (time == entry.end()) continue;
    // A text value is skipped rather than failing the sum; entries without the key add nothing,
    // and an empty list gives 0.
    const auto* number = std::get_if<std::uint64_t>(&time->second);
    if (number && !addWithoutOverflow(total, *number)) return std::nullopt;
  }
  return total;
}

}  // namespace orvelle
