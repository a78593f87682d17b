/*
 * Tests the scanner that finds web content and GPU processes below an ancestor by following parent
 * links in a fake proc tree. Processes match by name at any depth, so a sandboxed process reached
 * through wrapper processes counts. The network process and processes of other parents do not
 * count. Folders that are not numbers or lack a stat file are skipped, and a missing root gives
 * nothing.
 */
#include "Energy/Linux/WebProcessScanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/ChildProcess.h"

namespace orvelle {
namespace {

using testing::TemporaryFolder;
using testing::writeFile;

// Writes a stat line in which only the pid, the parenthesised name and the parent vary; the
// remaining fields are the same for every process.
void addProcess(const TemporaryFolder& root, int pid, const std::string& name, int parent) {
  const auto folder = root.file(std::to_string(pid));
  mkdir(folder.c_str(), 0755);
  writeFile(folder + "/stat", std::to_string(pid) + " (" + name + ") S " + std::to_string(parent) +
                                 " 1 1 0 -1 4194560 120 0 0 0 7 3 0 0 20 0 1 0 100 0 0 18446744073709551615\n");
}

TEST(WebProcessScannerTests, FindsWebAndGpuProcessesAnywhereBelowTheAncestor) {
  TemporaryFolder proc;
  addProcess(proc, 1, "systemd", 0);
  addProcess(proc, 100, "orvelle", 1);
  addProcess(proc, 101, "WebKitNetworkPr", 100);  // network process: not counted
  addProcess(proc, 102, "bwrap", 100);
  addProcess(proc, 103, "bwrap", 102);
  addProcess(proc, 104, "WebKitWebProces", 103);  // sandboxed, a great-grandchild
  addProcess(proc, 105, "xdg-dbus-proxy", 100);
  addProcess(proc, 106, "WebKitWebProces", 100);  // unsandboxed child
  addProcess(proc, 107, "WebKitGPUProces", 100);
  addProcess(proc, 200, "WebKitWebProces", 1);  // someone else's
  addProcess(proc, 300, "weird ) (name", 100);  // parentheses in the name
  addProcess(proc, 301, "WebKitWebProces", 300);
  mkdir(proc.file("self").c_str(), 0755);         // not a process directory
  mkdir(proc.file("400").c_str(), 0755);          // vanished while listed: no stat
  WebProcessScanner scanner(proc.path());
  // 104 is reached through 102 and 103, and 301 through the oddly named 300. 101, 105 and 200 are
  // left out.
  EXPECT_EQ(scanner.webProcessesDescendingFrom(100), (ProcessIdentifiers{104, 106, 107, 301}));
  EXPECT_EQ(scanner.webProcessesDescendingFrom(102), (ProcessIdentifiers{104}));
  // An ancestor with no folder has no descendants.
  EXPECT_TRUE(scanner.webProcessesDescendingFrom(999).empty());
  // The pages' processes alone: what may be stopped while paused.
  EXPECT_EQ(scanner.webContentProcessesDescendingFrom(100), (ProcessIdentifiers{104, 106, 301}));
}

TEST(WebProcessScannerTests, AMissingProcRootGivesNothing) {
  // A root that does not exist gives an empty list, even for the test's own real pid.
  WebProcessScanner scanner("/nonexistent/proc");
  EXPECT_TRUE(scanner.webProcessesDescendingFrom(getpid()).empty());
}

}  // namespace
}  // namespace orvelle
