// The guardian with real processes: a stand-in for the program (a child of
// this test) stops a process and is then killed; the guardian must continue
// and end what it left stopped, leave alone what it had continued, and go.

#include "Energy/Linux/StoppedProcessGuardian.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"

namespace orvelle {
namespace {

using testing::ChildProcess;
using testing::spinUntil;

constexpr double deadline = 30;

// The state letter of /proc/PID/stat ('T' stopped), or 0 when the process is gone.
char processState(pid_t process) {
  std::ifstream file("/proc/" + std::to_string(process) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  return text[close + 2];
}

bool ended(pid_t process) {
  const char state = processState(process);
  return state == 0 || state == 'Z';
}

// A child that guards and stops `target`, continues it again when `continueFirst`,
// then reports the guardian's process and waits to be killed.
struct StandInProgram {
  pid_t program = -1;
  pid_t guardian = 0;
};

StandInProgram startStandIn(pid_t target, bool continueFirst) {
  int report[2];
  if (pipe(report) != 0) return {};
  const pid_t program = fork();
  if (program == 0) {
    // A group of its own, as a program started from a desktop or a shell has;
    // a crash ends it as it would end the program (no sanitizer report).
    setpgid(0, 0);
    signal(SIGSEGV, SIG_DFL);
    close(report[0]);
    StoppedProcessGuardian guardian;
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, target, 0));
    pid_t reported = -1;
    if (descriptor >= 0 && guardian.guard(descriptor, target) && kill(target, SIGSTOP) == 0) {
      if (continueFirst) {
        kill(target, SIGCONT);
        guardian.release(target);
      }
      reported = guardian.guardianProcess();
    }
    if (write(report[1], &reported, sizeof reported) != static_cast<ssize_t>(sizeof reported)) _exit(1);
    for (;;) pause();
  }
  close(report[1]);
  StandInProgram standIn{program, 0};
  pid_t guardian = -1;
  if (program > 0 && read(report[0], &guardian, sizeof guardian) == static_cast<ssize_t>(sizeof guardian)) standIn.guardian = guardian;
  close(report[0]);
  return standIn;
}

void killAndReap(pid_t program, int signal) {
  kill(program, signal);
  int status = 0;
  waitpid(program, &status, 0);
}

TEST(StoppedProcessGuardianTests, AProgramKilledOrCrashedWithAProcessStoppedHasItContinuedAndEnded) {
  for (const int signal : {SIGKILL, SIGSEGV}) {
    ChildProcess target({"sleep", "600"});
    ASSERT_TRUE(target.started());
    const auto standIn = startStandIn(target.pid(), false);
    ASSERT_GT(standIn.program, 0);
    ASSERT_GT(standIn.guardian, 0) << "the stand-in could not stop its target";
    ASSERT_NE(standIn.guardian, standIn.program);
    EXPECT_TRUE(spinUntil([&] { return processState(target.pid()) == 'T'; }, deadline));
    EXPECT_FALSE(ended(standIn.guardian));

    killAndReap(standIn.program, signal);
    EXPECT_TRUE(spinUntil([&] { return ended(target.pid()); }, deadline))
        << "signal " << signal << ": the stopped process outlived the program, state " << processState(target.pid());
    EXPECT_TRUE(spinUntil([&] { return ended(standIn.guardian); }, deadline)) << "signal " << signal << ": the guardian stayed";
  }
}

TEST(StoppedProcessGuardianTests, WhatTheProgramContinuedIsLeftAloneWhenItEnds) {
  ChildProcess target({"sleep", "600"});
  ASSERT_TRUE(target.started());
  const auto standIn = startStandIn(target.pid(), true);
  ASSERT_GT(standIn.guardian, 0);
  killAndReap(standIn.program, SIGKILL);
  EXPECT_TRUE(spinUntil([&] { return ended(standIn.guardian); }, deadline)) << "the guardian stayed";
  // Just continued, it may still be running on its way back to sleep; ended
  // or stopped, it never reads 'S' again.
  EXPECT_TRUE(spinUntil([&] { return processState(target.pid()) == 'S'; }, deadline))
      << "a process the program had continued was touched, state " << processState(target.pid());
}

TEST(StoppedProcessGuardianTests, TheGuardianIsNotTheProgramsChildNorInItsProcessGroup) {
  ChildProcess target({"sleep", "600"});
  ASSERT_TRUE(target.started());
  const auto standIn = startStandIn(target.pid(), false);
  ASSERT_GT(standIn.guardian, 0);
  // A kill of the program's whole group (a terminal's Ctrl+C, a test
  // harness) must not take the guardian before it has done its work.
  EXPECT_NE(getpgid(standIn.guardian), getpgid(standIn.program));
  std::ifstream stat("/proc/" + std::to_string(standIn.guardian) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto fields = text.substr(text.rfind(')') + 4);
  EXPECT_NE(std::stoi(fields), standIn.program) << "the guardian would be a zombie for the program to reap";
  killpg(getpgid(standIn.program), SIGKILL);
  killAndReap(standIn.program, SIGKILL);
  EXPECT_TRUE(spinUntil([&] { return ended(target.pid()); }, deadline)) << "state " << processState(target.pid());
  EXPECT_TRUE(spinUntil([&] { return ended(standIn.guardian); }, deadline));
}

}  // namespace
}  // namespace orvelle
