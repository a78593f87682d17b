/*
 * Checks how the sampler turns the figures of a fake accounting source into snapshots, and the two
 * static helpers it exposes. One helper parses the owning process identifier out of a user
 * client's creator text; the other sums one client's graphics-time usage entries. The snapshot
 * tests set per-process usage readings, an optional accelerator list, a clock value and a tick
 * length on `FakeProcessAccounting`. They then check the three per-process maps, the timestamp,
 * the order of the calls the sampler makes, and how a reading too large for 64 bits is dropped.
 */
#include "Energy/ProcessResourceSampler.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeProcessAccounting.h"

namespace orvelle {
namespace {

using testing::FakeProcessAccounting;
using Times = std::map<ProcessIdentifier, std::uint64_t>;

// The largest 64-bit count, used to build sums and products that land just on or just past the
// limit.
constexpr std::uint64_t maximum = std::numeric_limits<std::uint64_t>::max();

// Builds a user client with the given creator text and one usage entry per time, each holding the
// time under the `accumulatedGPUTime` key. This lets the tests write graphics times as plain
// numbers.
AcceleratorUserClient client(std::string creator, std::vector<std::uint64_t> times) {
  std::vector<UsageEntry> entries;
  for (auto time : times) entries.push_back({{"accumulatedGPUTime", time}});
  return {std::move(creator), std::move(entries)};
}

// --- The owner named by a user client's creator text ---

struct CreatorCase {
  const char* name;
  const char* creator;
  std::optional<ProcessIdentifier> expected;
};
// Found by argument-dependent lookup, so googletest labels each parameter by its name instead of
// dumping its bytes.
void PrintTo(const CreatorCase& example, std::ostream* out) { *out << example.name; }

class CreatorTextTests : public ::testing::TestWithParam<CreatorCase> {};

TEST_P(CreatorTextTests, ParsesTheOwner) {
  // The parser is static, so no sampler or accounting source is built.
  EXPECT_EQ(SystemProcessResourceSampler::processIdentifierFromCreator(GetParam().creator), GetParam().expected);
}

// The accepted form is exactly lower-case "pid", one blank, then ASCII digits that fit a signed
// 32-bit value: 2147483647 passes and 2147483648 does not. Reading stops at the first character
// that is not a digit, so trailing letters, a comma or an invalid byte still give the number. A
// numeric character from another script inside the run rejects the whole text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreatorTextTests,
    ::testing::Values(CreatorCase{"number, comma and name", "pid 412, WebKitWebProcess", 412},
                      CreatorCase{"number alone", "pid 412", 412},
                      CreatorCase{"letters after the number are ignored", "pid 412abc", 412},
                      CreatorCase{"largest identifier", "pid 2147483647, x", 2147483647},
                      CreatorCase{"leading zeros", "pid 007", 7},
                      CreatorCase{"upper-case prefix", "PID 412, x", std::nullopt},
                      CreatorCase{"no blank", "pid412, x", std::nullopt},
                      CreatorCase{"two blanks", "pid  412, x", std::nullopt},
                      CreatorCase{"letters instead of digits", "pid abc", std::nullopt},
                      CreatorCase{"nothing after the prefix", "pid ", std::nullopt},
                      CreatorCase{"empty text", "", std::nullopt},
                      CreatorCase{"a sign is not a digit", "pid -5", std::nullopt},
                      CreatorCase{"beyond 32 bits", "pid 2147483648, x", std::nullopt},
                      CreatorCase{"far beyond 64 bits", "pid 99999999999999999999999, x", std::nullopt},
                      // Numeric characters of other scripts belong to the run but make no number.
                      CreatorCase{"Arabic-Indic digits", "pid \u0664\u0661\u0662", std::nullopt},
                      CreatorCase{"ASCII digits then a Devanagari one", "pid 412\u0969, x", std::nullopt},
                      CreatorCase{"ASCII digits then a superscript two", "pid 41\u00b2", std::nullopt},
                      CreatorCase{"ASCII digits then a CJK numeral", "pid 4\u56db", std::nullopt},
                      // Letters of other scripts end the run like ASCII ones.
                      CreatorCase{"ASCII digits then a Greek letter", "pid 412\u03b1", 412},
                      CreatorCase{"ASCII digits then invalid UTF-8", "pid 412\xff", 412}));

// --- Summing the usage entries of one client ---

TEST(AppUsageSumTests, AddsNumbersAndCountsEverythingElseAsZero) {
  // Only the first entry counts. The empty entry, the count stored as the text "250" and the count
  // under another key each add zero, so the sum is 100.
  const std::vector<UsageEntry> entries{{{"accumulatedGPUTime", std::uint64_t{100}}},
                                        {},
                                        {{"accumulatedGPUTime", std::string("250")}},
                                        {{"someOtherKey", std::uint64_t{900}}}};
  EXPECT_EQ(SystemProcessResourceSampler::accumulatedGraphicsTime(entries), 100u);
  // An empty list sums to zero rather than to no value.
  EXPECT_EQ(SystemProcessResourceSampler::accumulatedGraphicsTime({}), 0u);
  // The sum (maximum - 1) + 1 lands exactly on the limit and is still returned.
  EXPECT_EQ(SystemProcessResourceSampler::accumulatedGraphicsTime(
                {{{"accumulatedGPUTime", maximum - 1}}, {{"accumulatedGPUTime", std::uint64_t{1}}}}),
            maximum);
  // The sum maximum + 1 does not fit, so the result is no value instead of a wrapped 0.
  EXPECT_EQ(SystemProcessResourceSampler::accumulatedGraphicsTime(
                {{{"accumulatedGPUTime", maximum}}, {{"accumulatedGPUTime", std::uint64_t{1}}}}),
            std::nullopt);
}

// --- Whole snapshots ---

class SnapshotTests : public ::testing::Test {
 protected:
  // Each test fills the fake before building a sampler and reads `calls` afterwards to see what
  // the sampler asked for.
  FakeProcessAccounting accounting_;
};

// The fake holds usable data for 412, yet an empty request reads no process and no accelerator
// figures, while the timestamp 42 still comes from the clock.
TEST_F(SnapshotTests, AnEmptySetGivesEmptyMapsAndATimestamp) {
  accounting_.usages[412] = {5, 5, 100};
  accounting_.acceleratorList = std::vector<Accelerator>{{{client("pid 412, x", {7})}}};
  accounting_.now = 42;
  SystemProcessResourceSampler sampler(accounting_);
  const auto snapshot = sampler.snapshot({});
  EXPECT_EQ(snapshot, (ProcessResourceSnapshot{42, {}, {}, {}}));
}

// Process 11 reads all zeros and appears with 0, whereas 99 has no reading in the fake and is left
// out of every map. This is how a zero reading is told apart from a failed one.
TEST_F(SnapshotTests, ReadsEveryRequestedProcessAndLeavesOutTheUnreadable) {
  accounting_.usages[10] = {300, 200, 4096};
  accounting_.usages[11] = {0, 0, 0};
  SystemProcessResourceSampler sampler(accounting_);
  const auto snapshot = sampler.snapshot({10, 11, 99});
  // 300 user plus 200 system ticks at one nanosecond per tick give 500. The third reading figure,
  // 4096, is the memory footprint.
  EXPECT_EQ(snapshot.processorTimeInNanosecondsByProcess, (Times{{10, 500}, {11, 0}}));
  EXPECT_EQ(snapshot.memoryFootprintInBytesByProcess, (Times{{10, 4096}, {11, 0}}));
  // No accelerator list was set on the fake, so no graphics time is reported.
  EXPECT_TRUE(snapshot.graphicsTimeInNanosecondsByProcess.empty());
}

// (30 + 6) ticks × 125/3 ns = 1500 ns. A tick length that is not a whole number shows that the
// product is formed in floating point and then stored as an integer.
TEST_F(SnapshotTests, ConvertsTicksWithTheFixedTimeBase) {
  accounting_.nanosecondsPerTick = 125.0 / 3.0;
  accounting_.usages[7] = {30, 6, 0};
  SystemProcessResourceSampler sampler(accounting_);
  accounting_.nanosecondsPerTick = 1.0;  // read once, at construction
  EXPECT_DOUBLE_EQ(sampler.nanosecondsPerMachTick(), 125.0 / 3.0);
  EXPECT_EQ(sampler.snapshot({7}).processorTimeInNanosecondsByProcess, (Times{{7, 1500}}));
}

// Trace for 412: 300 from the first client, 200 + 300 from the second and 200 on the second
// accelerator give 1000. The client for 500 is not requested, the client without creator text and
// the one without usage entries add nothing, and "pid4 12" does not parse. Process 413 gets its 60
// only from the second accelerator.
TEST_F(SnapshotTests, SumsGraphicsOverClientsAndAcceleratorsForRequestedProcessesOnly) {
  accounting_.usages[412] = {1, 1, 1};
  accounting_.acceleratorList = std::vector<Accelerator>{
      {{client("pid 412, WebKitWebProces", {300}), client("pid 412, WebKitWebProces", {200, 300}),
        client("pid 500, unrequested", {999}), AcceleratorUserClient{std::nullopt, std::vector<UsageEntry>{{{"accumulatedGPUTime", std::uint64_t{5}}}}},
        AcceleratorUserClient{"pid 412, no usage", std::nullopt}, client("pid4 12", {77})}},
      {{client("pid 412", {200}), client("pid 413, gone", {60})}}};
  SystemProcessResourceSampler sampler(accounting_);
  const auto snapshot = sampler.snapshot({412, 413});
  // 413 has a graphics entry although its processor reading failed.
  EXPECT_EQ(snapshot.graphicsTimeInNanosecondsByProcess, (Times{{412, 1000}, {413, 60}}));
  // 412 reads 1 user + 1 system tick, so its processor time is 2; 413 has no usage reading and is
  // missing here.
  EXPECT_EQ(snapshot.processorTimeInNanosecondsByProcess, (Times{{412, 2}}));
}

// A failed accelerator listing removes only graphics time. Processor time (1 + 2 = 3) and memory
// (3) still come through.
TEST_F(SnapshotTests, AcceleratorsThatCannotBeListedLeaveOnlyTheGraphicsMapEmpty) {
  accounting_.usages[1] = {1, 2, 3};
  accounting_.acceleratorList = std::nullopt;
  SystemProcessResourceSampler sampler(accounting_);
  const auto snapshot = sampler.snapshot({1});
  EXPECT_TRUE(snapshot.graphicsTimeInNanosecondsByProcess.empty());
  EXPECT_EQ(snapshot.processorTimeInNanosecondsByProcess, (Times{{1, 3}}));
  EXPECT_EQ(snapshot.memoryFootprintInBytesByProcess, (Times{{1, 3}}));
}

TEST_F(SnapshotTests, TheTimestampIsReadAfterEveryReading) {
  accounting_.usages[1] = {1, 1, 1};
  SystemProcessResourceSampler sampler(accounting_);
  sampler.snapshot({1, 2});
  // One usage call per requested process, in request order and including process 2, which has no
  // reading. Then a single accelerator listing, then the clock, so the timestamp is taken after
  // all the figures it stamps.
  EXPECT_EQ(accounting_.calls, (std::vector<std::string>{"usage 1", "usage 2", "accelerators", "clock"}));
}

// A reading that does not fit in 64 bits leaves that process out rather than
// wrapping to a small number or sticking at the maximum.
struct OverflowCase {
  const char* name;
  double nanosecondsPerTick;
  ProcessUsageReading usage;
  std::vector<std::uint64_t> graphicsTimes;
  // One flag covers both the processor and the memory maps, since an overflowing processor reading
  // drops the process from both.
  bool processorPresent;
  bool graphicsPresent;
};
void PrintTo(const OverflowCase& example, std::ostream* out) { *out << example.name; }

class OverflowTests : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(OverflowTests, LeavesTheReadingOut) {
  const auto& example = GetParam();
  FakeProcessAccounting accounting;
  accounting.nanosecondsPerTick = example.nanosecondsPerTick;
  accounting.usages[5] = example.usage;
  std::vector<AcceleratorUserClient> clients;
  for (auto time : example.graphicsTimes) clients.push_back(client("pid 5", {time}));
  // All clients sit on one accelerator, so the graphics sum has to cross clients to overflow.
  accounting.acceleratorList = std::vector<Accelerator>{{clients}};
  SystemProcessResourceSampler sampler(accounting);
  const auto snapshot = sampler.snapshot({5});
  EXPECT_EQ(snapshot.processorTimeInNanosecondsByProcess.count(5) == 1, example.processorPresent);
  EXPECT_EQ(snapshot.memoryFootprintInBytesByProcess.count(5) == 1, example.processorPresent);
  EXPECT_EQ(snapshot.graphicsTimeInNanosecondsByProcess.count(5) == 1, example.graphicsPresent);
}

// maximum/4 twice fits. maximum + 1 overflows the tick sum. maximum/2 ticks × 1e9 ns is far past
// 2^64. An infinite tick length gives no finite product. Two graphics entries summing to maximum +
// 1 drop only the graphics reading while the processor reading stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverflowTests,
    ::testing::Values(OverflowCase{"user plus system fits", 1.0, {maximum / 4, maximum / 4, 1}, {1}, true, true},
                      OverflowCase{"user plus system overflows", 1.0, {maximum, 1, 1}, {1}, false, true},
                      OverflowCase{"converted product too large", 1e9, {maximum / 2, 0, 1}, {1}, false, true},
                      OverflowCase{"converted product not finite", std::numeric_limits<double>::infinity(), {1, 0, 1}, {1}, false, true},
                      OverflowCase{"graphics over two clients overflows", 1.0, {1, 0, 1}, {maximum, 1}, true, false}));

}  // namespace
}  // namespace orvelle
