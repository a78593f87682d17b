/*
 * Tests Linux process accounting against a fake proc tree and against the running kernel. With the
 * fixture, it checks that open graphics device files are grouped into one accelerator per device,
 * with each client counted once. It also checks that the resource sampler turns stat ticks, memory
 * fields and engine times into nanoseconds and bytes. Against the kernel, forked helper children
 * spin or allocate between two snapshots, for both processor time sources, and the growth is
 * checked. A root-only test confirms that another user's process still reports usage but yields no
 * descriptors, page tables or graphics.
 */
#include "Energy/Linux/LinuxProcessAccounting.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "Energy/ProcessResourceSampler.h"
#include "fixtures/ProcFixtureTree.h"

namespace orvelle {
namespace {

using testing::ProcFixtureTree;
using Times = std::map<ProcessIdentifier, std::uint64_t>;
using Source = LinuxProcessAccounting::ProcessorTimeSource;

// Flattens an accelerator into its clients' creator strings, using "(none)" for a client without
// one, so a whole device can be compared in one expectation.
std::vector<std::string> creators(const Accelerator& accelerator) {
  std::vector<std::string> result;
  for (const auto& client : accelerator.userClients) result.push_back(client.creator.value_or("(none)"));
  return result;
}

class LinuxProcessAccountingFixtureTests : public ::testing::Test {
 protected:
  LinuxProcessAccountingFixtureTests() {
    // The ticks 250 and 50 add up to the 300 ticks the sampler test expects, and 40000 and 10000
    // add up to its 50000 KiB.
    tree_.addProcess(100, "orvelle", 1, 250, 50, 40000, 10000, 0);
    tree_.openDrmFile(100, 4, "renderD128", testing::amdgpuFdinfo);
    // A second descriptor for the same amdgpu client: the sampler test counts that client's engine
    // time once, not twice.
    tree_.openDrmFile(100, 5, "renderD128", testing::amdgpuFdinfo);
    tree_.openDrmFile(100, 6, "renderD129", testing::i915Fdinfo);
    tree_.addProcess(200, "WebKitWebProces", 100, 900, 100, 80000, 3000, 0);
    tree_.openDrmFile(200, 9, "renderD128", testing::amdgpuSecondFdinfo);
    tree_.openDrmFile(200, 12, "renderD128", testing::amdgpuFdinfo);  // passed on by 100: its client, not 200's
    // This card0 text carries no usage lines, so it adds neither a client nor an accelerator.
    tree_.openDrmFile(200, 13, "card0", testing::drmWithoutUsageFdinfo);
    tree_.addProcess(300, "msm-client", 1, 1, 0, 10, 0, 0);
    tree_.openDrmFile(300, 3, "renderD130", testing::msmFdinfo);
    tree_.addProcess(500, "secret", 1, 1, 1, 1, 1, 1);
    tree_.openDrmFile(500, 3, "renderD128", testing::amdgpuSecondFdinfo);
    // Process 500 contributes nothing to any result, even when asked for and holding a client on
    // renderD128.
    tree_.makeUnreadable(500);
  }

  ProcFixtureTree tree_;
  // Reads the fixture tree instead of /proc, matches descriptors against the fixture's device
  // folder, and takes processor time from stat ticks.
  LinuxProcessAccounting accounting_{ProcFileSystem(tree_.root()), Source::statTicks, tree_.deviceFolder()};
};

TEST_F(LinuxProcessAccountingFixtureTests, OneAcceleratorPerDeviceAndEachClientOnceForItsOwner) {
  // Process 400 has no folder in the tree and is simply absent from the result.
  const auto accelerators = accounting_.accelerators({100, 200, 300, 400, 500});
  ASSERT_TRUE(accelerators);
  // Three device nodes have clients with usage: renderD128, renderD129 and renderD130.
  ASSERT_EQ(accelerators->size(), 3u);
  // The shared client 40 is listed only under pid 100, its owner, while pid 200 shows only its own
  // second amdgpu client.
  EXPECT_EQ(creators((*accelerators)[0]), (std::vector<std::string>{"pid 100, orvelle", "pid 200, WebKitWebProces"}));
  EXPECT_EQ(creators((*accelerators)[1]), (std::vector<std::string>{"pid 100, orvelle"}));
  EXPECT_EQ(creators((*accelerators)[2]), (std::vector<std::string>{"pid 300, msm-client"}));
  // One usage entry per engine.
  const auto& render = (*accelerators)[1].userClients[0].appUsage;
  ASSERT_TRUE(render);
  // The i915 client reports render, copy, video and video-enhance engines, hence four entries.
  EXPECT_EQ(render->size(), 4u);
}

TEST_F(LinuxProcessAccountingFixtureTests, ASharedClientGoesToTheOtherHolderWhenItsOwnerIsNotAsked) {
  // With 100 not asked, fd 12 makes 200 the only asked holder of client 40, so that client is
  // listed under 200 beside 200's own client.
  const auto accelerators = accounting_.accelerators({200});
  ASSERT_TRUE(accelerators);
  ASSERT_EQ(accelerators->size(), 1u);
  EXPECT_EQ(creators((*accelerators)[0]), (std::vector<std::string>{"pid 200, WebKitWebProces", "pid 200, WebKitWebProces"}));
}

TEST_F(LinuxProcessAccountingFixtureTests, AMachineWithoutGraphicsDevicesLooksAtNoDescriptor) {
  // A device folder that does not exist leaves nothing to match, so an empty list comes back
  // rather than no list.
  LinuxProcessAccounting accounting(ProcFileSystem(tree_.root()), Source::statTicks, tree_.deviceFolder() + "/absent");
  const auto accelerators = accounting.accelerators({100, 200});
  ASSERT_TRUE(accelerators);
  EXPECT_TRUE(accelerators->empty());
}

TEST_F(LinuxProcessAccountingFixtureTests, TheSamplerReadsTicksMemoryAndEngineTimes) {
  SystemProcessResourceSampler sampler(accounting_);
  // At 100 ticks a second, for example, each tick is 10,000,000 ns, and the 300 ticks of pid 100
  // become 3,000,000,000 ns.
  const double nanosecondsPerTick = 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
  EXPECT_DOUBLE_EQ(sampler.nanosecondsPerMachTick(), nanosecondsPerTick);
  // Pid 400 is missing and pid 500 unreadable, so neither appears in any of the three maps.
  const auto snapshot = sampler.snapshot({100, 200, 300, 400, 500});
  EXPECT_EQ(snapshot.processorTimeInNanosecondsByProcess,
            (Times{{100, static_cast<std::uint64_t>(300 * nanosecondsPerTick)},
                   {200, static_cast<std::uint64_t>(1000 * nanosecondsPerTick)},
                   {300, static_cast<std::uint64_t>(1 * nanosecondsPerTick)}}));
  // The fixture's memory figures are in KiB: 100 holds 40000 + 10000, 200 holds 80000 + 3000, and
  // 300 holds 10.
  EXPECT_EQ(snapshot.memoryFootprintInBytesByProcess, (Times{{100, 50000 * 1024}, {200, 83000 * 1024}, {300, 10 * 1024}}));
  // Client 40's gfx, compute and dma times; its decode and encode engines are zero.
  const std::uint64_t amdgpu40 = 1336523785 + 2241 + 10431882;
  const std::uint64_t amdgpu41 = 500000000 + 1000;
  const std::uint64_t i915 = 9288864723 + 120 + 7 + 3;
  // Process 100 gets client 40 once plus its i915 client, 200 only its second amdgpu client, and
  // 300 the msm gpu engine.
  EXPECT_EQ(snapshot.graphicsTimeInNanosecondsByProcess, (Times{{100, amdgpu40 + i915}, {200, amdgpu41}, {300, 134679010}}));
  EXPECT_GT(snapshot.timestampInNanoseconds, 0u);
}

// --- The real kernel ---

// A child process that waits for a byte on a pipe before each step, and
// answers with a byte when the step is done.
class SteppedChild {
 public:
  template <class Step>
  explicit SteppedChild(Step step) {
    // One pipe each way, so every step is a round trip the parent can wait on with a timeout.
    int toChild[2], fromChild[2];
    // On failure pid_ stays -1, which the tests catch with ASSERT_GT on pid().
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The child keeps only the read end coming to it and the write end going back.
      close(toChild[1]);
      close(fromChild[0]);
      char byte = 0;
      // The loop ends when read returns zero or an error, as it does once the parent closes its
      // end.
      for (int index = 0; read(toChild[0], &byte, 1) == 1; ++index) {
        step(index);
        if (write(fromChild[1], &byte, 1) != 1) break;
      }
      // _exit skips the atexit handlers and test framework state copied from the parent, so the
      // child never runs test teardown.
      _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    toChild_ = toChild[1];
    fromChild_ = fromChild[0];
  }
  ~SteppedChild() {
    // Nothing to clean up when the fork never happened.
    if (pid_ <= 0) return;
    // Killing before waiting makes waitpid return even when the child is blocked in read, and the
    // wait reaps it so no zombie stays.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(toChild_);
    close(fromChild_);
  }

  [[nodiscard]] ProcessIdentifier pid() const { return pid_; }

  // Runs the next step; false when the child did not answer in time.
  bool step(int timeoutMilliseconds = 60000) {
    const char byte = 1;
    if (write(toChild_, &byte, 1) != 1) return false;
    // poll bounds the wait, so a child stuck in its step times out here instead of hanging the
    // test.
    pollfd answer{fromChild_, POLLIN, 0};
    char reply = 0;
    // True only when the reply is ready within the timeout and exactly one byte is read.
    return poll(&answer, 1, timeoutMilliseconds) == 1 && read(fromChild_, &reply, 1) == 1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

std::uint64_t ownProcessorNanoseconds() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  // For example, 2 s and 500 ns give 2,000,000,500 ns.
  return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(time.tv_nsec);
}

class LinuxProcessAccountingSystemTests : public ::testing::TestWithParam<Source> {};

TEST_P(LinuxProcessAccountingSystemTests, AChildThatSpinsShowsThatMuchProcessorTime) {
  // 300 ms of processor time, far wider than one tick.
  constexpr std::uint64_t spin = 300'000'000;
  SteppedChild child([](int) {
    // Spins until its own processor clock says 300 ms more have gone by.
    const std::uint64_t until = ownProcessorNanoseconds() + spin;
    // Busy-waiting on its own processor clock makes the step cost that much processor time however
    // the child is scheduled.
    while (ownProcessorNanoseconds() < until) {
    }
  });
  ASSERT_GT(child.pid(), 0);
  // Reads the real /proc, using the time source this instance is parameterised with.
  LinuxProcessAccounting accounting(ProcFileSystem(), GetParam());
  SystemProcessResourceSampler sampler(accounting);
  // The two snapshots bracket exactly one step, so their difference is the spin plus the pipe
  // round trip.
  const auto before = sampler.snapshot({child.pid()});
  ASSERT_TRUE(child.step());
  const auto after = sampler.snapshot({child.pid()});
  ASSERT_EQ(before.processorTimeInNanosecondsByProcess.count(child.pid()), 1u);
  ASSERT_EQ(after.processorTimeInNanosecondsByProcess.count(child.pid()), 1u);
  const auto used = after.processorTimeInNanosecondsByProcess.at(child.pid()) - before.processorTimeInNanosecondsByProcess.at(child.pid());
  // Ticks are 10 ms wide; the clock is exact but the pipe work adds a little.
  EXPECT_GE(used, spin - 20'000'000);
  EXPECT_LE(used, spin + 40'000'000);
  // The wall time between snapshots cannot be shorter than the processor time the child used in
  // between.
  EXPECT_GT(after.timestampInNanoseconds - before.timestampInNanoseconds, spin - 20'000'000);
}

TEST_P(LinuxProcessAccountingSystemTests, AChildThatAllocatesShowsThatMuchMoreFootprint) {
  // 64 MiB, that is 67,108,864 bytes.
  constexpr std::size_t size = 64 << 20;
#ifdef __SANITIZE_ADDRESS__
  // The address sanitizer's shadow: a byte for every eight written.
  constexpr double expected = size + size / 8;
#else
  constexpr double expected = size;
#endif
  SteppedChild child([](int) {
    // A private anonymous mapping adds to the footprint only once its pages are touched.
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) std::memset(memory, 0x5a, size);  // touched, so resident
  });
  ASSERT_GT(child.pid(), 0);
  LinuxProcessAccounting accounting(ProcFileSystem(), GetParam());
  SystemProcessResourceSampler sampler(accounting);
  const auto before = sampler.snapshot({child.pid()});
  // Proportional memory is read directly before and after, to compare with the sampler's figure.
  const auto proportionalBefore = ProcFileSystem().readProportionalMemory(child.pid());
  ASSERT_TRUE(child.step());
  const auto after = sampler.snapshot({child.pid()});
  const auto proportionalAfter = ProcFileSystem().readProportionalMemory(child.pid());
  ASSERT_EQ(before.memoryFootprintInBytesByProcess.count(child.pid()), 1u);
  ASSERT_EQ(after.memoryFootprintInBytesByProcess.count(child.pid()), 1u);
  const double grown = static_cast<double>(after.memoryFootprintInBytesByProcess.at(child.pid())) -
                       static_cast<double>(before.memoryFootprintInBytesByProcess.at(child.pid()));
  // Two MiB of slack absorbs other pages the child touches during the step.
  EXPECT_NEAR(grown, expected, 2.0 * (1 << 20));
  // The expensive proportional figure agrees.
  ASSERT_TRUE(proportionalBefore && proportionalAfter);
  EXPECT_NEAR(static_cast<double>(proportionalAfter->footprint()) - static_cast<double>(proportionalBefore->footprint()),
              expected, 2.0 * (1 << 20));
}

TEST_P(LinuxProcessAccountingSystemTests, AProcessThatEndedIsMissing) {
  // The child exits at once and is reaped, so its pid has no /proc entry when the snapshot is
  // taken.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  LinuxProcessAccounting accounting(ProcFileSystem(), GetParam());
  SystemProcessResourceSampler sampler(accounting);
  // The test's own pid is asked too, showing that one missing process does not empty the whole
  // snapshot.
  const auto snapshot = sampler.snapshot({child, static_cast<ProcessIdentifier>(getpid())});
  EXPECT_EQ(snapshot.processorTimeInNanosecondsByProcess.count(child), 0u);
  EXPECT_EQ(snapshot.memoryFootprintInBytesByProcess.count(child), 0u);
  EXPECT_EQ(snapshot.graphicsTimeInNanosecondsByProcess.count(child), 0u);
  EXPECT_EQ(snapshot.processorTimeInNanosecondsByProcess.count(getpid()), 1u);
}

// Another user may read a process's processor time and resident memory (as ps
// does) but not its descriptors or its page tables: such a process is measured
// without graphics.
TEST(LinuxProcessAccountingPermissionTests, AProcessOfAnotherUserIsMeasuredWithoutGraphics) {
  // Only root can switch to another user, so the message explains the failure when the test is not
  // run as root.
  ASSERT_EQ(geteuid(), 0u) << "the test drops from root to another user";
  const ProcessIdentifier owner = getpid();
  const pid_t child = fork();
  if (child == 0) {
    // The group ids change before the user ids, because after giving up root the process could no
    // longer change its groups.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(100);
    // "/" stands in for /dev/dri, so the descriptor walk is attempted.
    LinuxProcessAccounting accounting(ProcFileSystem(), Source::processClock, "/");
    const ProcFileSystem proc;
    int failures = 0;
    // Each check sets its own bit, so a single exit status reports every expectation that failed.
    if (!accounting.usage(owner)) failures |= 1;
    if (proc.readDrmClients(owner)) failures |= 2;
    if (proc.readProportionalMemory(owner)) failures |= 4;
    const auto accelerators = accounting.accelerators({owner});
    if (!accelerators || !accelerators->empty()) failures |= 8;
    // The bitmask becomes the exit status, and _exit skips the test framework's teardown in the
    // child.
    _exit(failures);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 1: no usage; 2: descriptors listed; 4: page tables read; 8: graphics found; 100: could not change user.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs each system test with both processor time sources and names the instances after them.
INSTANTIATE_TEST_SUITE_P(Sources, LinuxProcessAccountingSystemTests, ::testing::Values(Source::processClock, Source::statTicks),
                         [](const auto& info) { return info.param == Source::processClock ? "processClock" : "statTicks"; });

}  // namespace
}  // namespace orvelle
