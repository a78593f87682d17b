/*
 * Tests the parsers and readers of the /proc file system wrapper. A parameterised table feeds the
 * fdinfo texts of several graphics drivers to the parser. It checks which lines count as engine
 * times and when no client results. A fixture tree then checks the readers for process folders,
 * stat fields, memory footprint, proportional memory and graphics clients. It covers a name with
 * parentheses, an ended process and an unreadable one.
 */
#include "Energy/Linux/ProcFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "fixtures/ProcFixtureTree.h"

namespace orvelle {
namespace {

using testing::ProcFixtureTree;
using Engines = std::map<std::string, std::uint64_t>;

// --- fdinfo texts ---

struct FdinfoCase {
  const char* name;
  const char* text;
  // No value means the text must be rejected as a graphics client.
  std::optional<DrmClientUsage> expected;
};
void PrintTo(const FdinfoCase& example, std::ostream* out) { *out << example.name; }

class DrmFdinfoTests : public ::testing::TestWithParam<FdinfoCase> {};

TEST_P(DrmFdinfoTests, ReadsTheClientAndItsEngineTimesOnly) {
  const auto& example = GetParam();
  const auto client = ProcFileSystem::parseDrmFdinfo(example.text);
  // Presence must match first; the field checks run only when a client was both expected and
  // found.
  ASSERT_EQ(client.has_value(), example.expected.has_value());
  if (!client) return;
  EXPECT_EQ(client->device, example.expected->device);
  EXPECT_EQ(client->clientIdentifier, example.expected->clientIdentifier);
  EXPECT_EQ(client->driver, example.expected->driver);
  EXPECT_EQ(client->engineNanoseconds, example.expected->engineNanoseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DrmFdinfoTests,
    ::testing::Values(
        // Memory lines (drm-memory-*, drm-total-*, amd-*) are not engines.
        FdinfoCase{"amdgpu", testing::amdgpuFdinfo,
                   DrmClientUsage{"0000:03:00.0", 40, "amdgpu",
                                  Engines{{"gfx", 1336523785}, {"compute", 2241}, {"dma", 10431882}, {"dec", 0}, {"enc", 0}, {"enc_1", 0}}}},
        // "drm-engine-capacity-video: 2" counts engines, not time.
        FdinfoCase{"i915", testing::i915Fdinfo,
                   DrmClientUsage{"0000:00:02.0", 7, "i915", Engines{{"render", 9288864723}, {"copy", 120}, {"video", 7}, {"video-enhance", 3}}}},
        // A platform device names no PCI device; cycles and frequency are not times.
        FdinfoCase{"msm", testing::msmFdinfo, DrmClientUsage{"", 9, "msm", Engines{{"gpu", 134679010}}}},
        FdinfoCase{"a DRM driver without usage", testing::drmWithoutUsageFdinfo, std::nullopt},
        FdinfoCase{"an eventfd", testing::eventfdFdinfo, std::nullopt},
        FdinfoCase{"a client identifier that is no number", "drm-driver:\tx\ndrm-client-id:\tabc\ndrm-engine-gfx:\t5 ns\n", std::nullopt},
        FdinfoCase{"engine lines without a unit or with another one", "drm-client-id:\t3\ndrm-engine-a:\t5\ndrm-engine-b:\t6 us\ndrm-engine-:\t1 ns\n",
                   DrmClientUsage{"", 3, "", Engines{}}}));

// --- /proc files ---

class ProcFileSystemTests : public ::testing::Test {
 protected:
  ProcFileSystemTests() {
    tree_.addProcess(100, "orvelle", 1, 250, 50, 40000, 10000, 0);
    // A plain descriptor that must not turn into a graphics client.
    tree_.openPlainFile(100, 3);
    tree_.openDrmFile(100, 4, "renderD128", testing::amdgpuFdinfo);
    tree_.openDrmFile(100, 5, "renderD128", testing::amdgpuFdinfo);  // the same client, duplicated
    tree_.openDrmFile(100, 6, "renderD129", testing::i915Fdinfo);
    // A driver without usage lines, left out of readDrmClients.
    tree_.openDrmFile(100, 7, "card0", testing::drmWithoutUsageFdinfo);
    // The name holds ") (", so a parser that stopped at the first closing parenthesis would
    // misread the parent and ticks.
    tree_.addProcess(300, "weird ) (name", 100, 7, 3, 100, 0, 20);
    tree_.openDrmFile(300, 3, "renderD130", testing::msmFdinfo);
    tree_.addProcess(500, "secret", 1, 1, 1, 1, 1, 1);
    tree_.openDrmFile(500, 3, "renderD128", testing::amdgpuSecondFdinfo);
    // From here on every reader is expected to give no value for process 500.
    tree_.makeUnreadable(500);
  }

  ProcFixtureTree tree_;
  ProcFileSystem proc_{tree_.root()};
};

TEST_F(ProcFileSystemTests, ListsProcessFoldersOnly) {
  auto processes = proc_.readProcesses();
  // Sorted first because the order of a directory listing is not fixed.
  std::sort(processes.begin(), processes.end());
  // Process 500 is still listed even though its files cannot be read.
  EXPECT_EQ(processes, (std::vector<ProcessIdentifier>{100, 300, 500}));
}

TEST_F(ProcFileSystemTests, ReadsNameParentAndTicksEvenWithParenthesesInTheName) {
  const auto stat = proc_.readStat(300);
  ASSERT_TRUE(stat);
  // The name runs from the first opening to the last closing parenthesis, so both inner
  // parentheses stay in it.
  EXPECT_EQ(stat->name, "weird ) (name");
  EXPECT_EQ(stat->parent, 100);
  EXPECT_EQ(stat->userTicks, 7u);
  EXPECT_EQ(stat->systemTicks, 3u);
  EXPECT_FALSE(proc_.readStat(400));  // ended
  // Too few fields follow the name, so no stat results.
  EXPECT_FALSE(ProcFileSystem::parseStat("12 (cut short) S 1 2"));
}

TEST_F(ProcFileSystemTests, FootprintIsAnonymousPlusSharedPlusSwap) {
  EXPECT_EQ(proc_.readMemoryFootprint(100), (40000u + 10000u) * 1024u);
  // Process 300 has no shared memory but 20 KiB of swap, which still counts toward the footprint.
  EXPECT_EQ(proc_.readMemoryFootprint(300), (100u + 20u) * 1024u);
  EXPECT_FALSE(proc_.readMemoryFootprint(400));
  EXPECT_FALSE(proc_.readMemoryFootprint(500));
}

TEST_F(ProcFileSystemTests, AKernelThreadHasNoFootprint) {
  // Replaces the status file with one that has no memory lines, as a kernel thread's has.
  testing::writeFile(tree_.processFolder(100) + "/status", "Name:\tkworker/0:1\nState:\tI (idle)\nThreads:\t1\n");
  EXPECT_FALSE(proc_.readMemoryFootprint(100));
}

TEST_F(ProcFileSystemTests, ProportionalMemoryFromTheRollup) {
  const auto memory = proc_.readProportionalMemory(100);
  ASSERT_TRUE(memory);
  // The proportional set size sums 40000 KiB anonymous, 5000 KiB shared memory and 1000 KiB file
  // pages.
  EXPECT_EQ(memory->pss, (40000u + 5000u + 1000u) * 1024u);
  EXPECT_EQ(memory->pssAnon, 40000u * 1024u);
  EXPECT_EQ(memory->pssFile, 1000u * 1024u);
  EXPECT_EQ(memory->pssShmem, 5000u * 1024u);
  // The footprint leaves file pages out: 46000 - 1000 = 45000 KiB.
  EXPECT_EQ(memory->footprint(), 45000u * 1024u);
  EXPECT_FALSE(proc_.readProportionalMemory(400));
  EXPECT_FALSE(proc_.readProportionalMemory(500));
}

TEST_F(ProcFileSystemTests, FindsTheDrmClientsBehindTheDescriptors) {
  auto clients = proc_.readDrmClients(100);
  ASSERT_TRUE(clients);
  // One entry per open file with usage: the plain file and the driver without usage are left out.
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  for (const auto& client : *clients) seen.emplace_back(client.device, client.clientIdentifier);
  std::sort(seen.begin(), seen.end());
  // Descriptors 4 and 5 each give an entry, so readDrmClients itself lists client 40 twice.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint64_t>>{{"0000:00:02.0", 7}, {"0000:03:00.0", 40}, {"0000:03:00.0", 40}}));

  // Without a PCI device the node the file is open on names the device.
  clients = proc_.readDrmClients(300);
  ASSERT_TRUE(clients);
  ASSERT_EQ(clients->size(), 1u);
  EXPECT_EQ(clients->front().device, "226:130");

  // Ended and unreadable processes give no list at all, rather than an empty one.
  EXPECT_FALSE(proc_.readDrmClients(400));
  EXPECT_FALSE(proc_.readDrmClients(500));
}

}  // namespace
}  // namespace orvelle
