/*
 * Checks that a watch on a temporary folder calls back for a file created, renamed and removed.
 * Each step waits only for the count to rise above its value before the step, so any number of
 * calls passes.
 */
#include "Playback/Linux/GioFolderWatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 10;

TEST(GioFolderWatcherTests, FilesComingGoingAndRenamedInTheFolderAreReported) {
  TemporaryFolder folder;
  GioFolderWatcher watcher;
  int changes = 0;
  auto watch = watcher.watch(folder.path(), [&] { ++changes; });
  ASSERT_TRUE(watch);
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"a file comes", [&] { writeFile(folder.file("a.png"), "picture"); }},
      {"a file is renamed", [&] { std::rename(folder.file("a.png").c_str(), folder.file("b.png").c_str()); }},
      {"a file goes", [&] { std::remove(folder.file("b.png").c_str()); }},
  };
  // The steps share one file: the rename needs a.png from the first step, and the removal needs
  // b.png from the rename.
  for (const auto& [name, step] : steps) {
    const int before = changes;
    step();
    EXPECT_TRUE(spinUntil([&] { return changes > before; }, deadline)) << name;
  }
}

}  // namespace
}  // namespace orvelle::testing
