/*
 * Checks WallpaperPlaylistRotator, which builds PlaylistEntries from the shared and per-display
 * playlists in the preferences and hands each new set to a callback. Items advance on a
 * ManualScheduler timer, after an unlock, or through next() and previous(). Shuffled lists are
 * reordered each round without repeating the last item, and folders expand to their pictures and
 * videos and are reread when the FakeFolderWatcher fires. Unusable items are skipped or replaced
 * by the built-in page. The fixture records every handed-over set in shown, so its last element is
 * what is on show now.
 */
#include "Playback/WallpaperPlaylistRotator.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "fakes/CapturingLogSink.h"
#include "fakes/FakeFolderWatcher.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/ManualScheduler.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using testing::CapturingLogSink;
using testing::FakeFolderWatcher;
using testing::FakePreferencesProvider;
using testing::ManualScheduler;

// Unshuffled, these start at a and advance in list order.
const std::vector<std::string> threePages{"https://a.example", "https://b.example", "https://c.example"};

// A rotator over the given preferences, with the items it was told to show.
class RotatorTests : public ::testing::Test {
 protected:
  // mkdtemp replaces the trailing X's of pattern in place and returns it, and the result is copied
  // into root before pattern leaves scope.
  RotatorTests() {
    char pattern[] = "/tmp/orvelle-playlist-XXXXXX";
    root = mkdtemp(pattern);
  }
  // Resetting first destroys the rotator while the folders and files it uses still exist.
  ~RotatorTests() override {
    rotator_.reset();
    fs::remove_all(root);
  }

  // Sets the preferences before the rotator is built, replaces any rotator from an earlier call,
  // and starts it, which hands over the first entries at once. The default random source always
  // draws 0.
  WallpaperPlaylistRotator& start(const std::function<void(WallpaperPreferences&)>& setUp,
                                  PlaylistRandomSource random = [](std::size_t) { return std::size_t{0}; }) {
    WallpaperPreferences initial;
    setUp(initial);
    preferences.setPreferences(initial);
    rotator_ = std::make_unique<WallpaperPlaylistRotator>(preferences, scheduler, folders, std::move(random),
                                                          [this](const PlaylistEntries& entries) { shown.push_back(entries); });
    rotator_->start();
    return *rotator_;
  }

  // (none) means nothing was handed over or no shared entry was set; an empty shared string is
  // different and stands for the built-in page.
  [[nodiscard]] std::string shared() const { return shown.empty() || !shown.back().shared ? "(none)" : *shown.back().shared; }

  // Creates parent folders as needed and returns the full path under root.
  std::string file(const std::string& name) {
    const auto path = root / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "media";
    return path.string();
  }

  fs::path root;
  FakePreferencesProvider preferences;
  ManualScheduler scheduler;
  FakeFolderWatcher folders;
  std::vector<PlaylistEntries> shown;

 private:
  std::unique_ptr<WallpaperPlaylistRotator> rotator_;
};

// An interval rotation with no list creates no timer and hands over empty entries; moving and
// asking for a position both report nothing.
TEST_F(RotatorTests, WithoutAListNothingIsInUseAndNoTimerRuns) {
  auto& rotator = start([](WallpaperPreferences& p) { p.playlistRotation = "interval"; });
  EXPECT_FALSE(rotator.inUse());
  EXPECT_FALSE(rotator.hasRotationTimer());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), PlaylistEntries{});
  EXPECT_FALSE(rotator.next());
  EXPECT_FALSE(rotator.positionFor("A").has_value());
}

// With a 15-minute interval nothing moves at minute 14; the list then shows b, c, a and b at
// minutes 15, 30, 45 and 60, wrapping after c.
TEST_F(RotatorTests, AnIntervalListMovesOnEveryIntervalAndWrapsAround) {
  start([](WallpaperPreferences& p) {
    p.wallpaperPlaylist = threePages;
    p.playlistRotation = "interval";
    p.playlistIntervalInMinutes = 15;
  });
  EXPECT_EQ(shared(), "https://a.example");
  scheduler.advance(std::chrono::minutes(14));
  EXPECT_EQ(shared(), "https://a.example");
  const std::vector<std::string> expected{"https://b.example", "https://c.example", "https://a.example", "https://b.example"};
  std::vector<std::string> seen;
  scheduler.advance(std::chrono::minutes(1));
  seen.push_back(shared());
  for (int turn = 0; turn < 3; ++turn) {
    scheduler.advance(std::chrono::minutes(15));
    seen.push_back(shared());
  }
  EXPECT_EQ(seen, expected);
}

// Locking never moves the list. Under unlock, only a lock followed by an unlock moves it, so a
// second false does nothing. Only interval rotation moves after an hour, and before is taken after
// the unlock, so an unlock move is not counted.
TEST_F(RotatorTests, RotationFollowsTheChosenMoment) {
  struct Case {
    const char* rotation;
    bool movesOnUnlock;
    bool movesAfterAnHour;
  };
  const Case cases[] = {{"never", false, false}, {"unlock", true, false}, {"interval", false, true}};
  for (const auto& example : cases) {
    shown.clear();
    auto& rotator = start([&](WallpaperPreferences& p) {
      p.wallpaperPlaylist = threePages;
      p.playlistRotation = example.rotation;
      p.playlistIntervalInMinutes = 60;
    });
    rotator.setScreenLocked(true);
    EXPECT_EQ(shared(), "https://a.example") << example.rotation << ": locking moves nothing";
    rotator.setScreenLocked(false);
    EXPECT_EQ(shared() == "https://b.example", example.movesOnUnlock) << example.rotation;
    rotator.setScreenLocked(false);  // no lock in between: no unlock
    EXPECT_EQ(shared() == "https://b.example", example.movesOnUnlock) << example.rotation;
    const auto before = shared();
    scheduler.advance(std::chrono::minutes(60));
    EXPECT_EQ(shared() != before, example.movesAfterAnHour) << example.rotation;
  }
}

// Each case starts a fresh rotator at a. Three steps forward wrap back to a, one step back wraps
// to c, and four steps back pass through b and a to c again.
TEST_F(RotatorTests, NextAndPreviousWrapAround) {
  struct Case {
    std::vector<bool> forward;
    const char* expected;
  };
  const Case cases[] = {
      {{true}, "https://b.example"},
      {{true, true, true}, "https://a.example"},
      {{false}, "https://c.example"},
      {{false, false, false, false}, "https://c.example"},
      {{true, false}, "https://a.example"},
  };
  for (const auto& example : cases) {
    auto& rotator = start([](WallpaperPreferences& p) { p.wallpaperPlaylist = threePages; });
    for (const bool forward : example.forward) EXPECT_TRUE(forward ? rotator.next() : rotator.previous());
    EXPECT_EQ(shared(), example.expected) << example.forward.size() << " steps";
  }
}

// The move by hand at minute 9 restarts the timer, so b stays until minute 19 instead of giving
// way at minute 10.
TEST_F(RotatorTests, AMoveByHandGivesTheItemAWholeInterval) {
  auto& rotator = start([](WallpaperPreferences& p) {
    p.wallpaperPlaylist = threePages;
    p.playlistRotation = "interval";
    p.playlistIntervalInMinutes = 10;
  });
  scheduler.advance(std::chrono::minutes(9));
  rotator.next();
  EXPECT_EQ(shared(), "https://b.example");
  scheduler.advance(std::chrono::minutes(9));
  EXPECT_EQ(shared(), "https://b.example");
  scheduler.advance(std::chrono::minutes(1));
  EXPECT_EQ(shared(), "https://c.example");
}

// A fixed seed keeps the run repeatable, and the random source receives a bound and must return an
// index below it. The 401 items shown form 100 full rounds counted from index 0, and each round
// must hold all four addresses.
TEST_F(RotatorTests, AShuffledListShowsEveryItemEachRoundAndNeverTheSameTwiceInARow) {
  const std::vector<std::string> items{"https://a.example", "https://b.example", "https://c.example", "https://d.example"};
  // Held by a shared_ptr so every copy of the random source draws from the same engine.
  auto engine = std::make_shared<std::mt19937>(7);
  auto& rotator = start(
      [&](WallpaperPreferences& p) {
        p.wallpaperPlaylist = items;
        p.playlistShuffled = true;
      },
      [engine](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(*engine); });
  std::vector<std::string> sequence{shared()};
  for (int step = 0; step < 400; ++step) {
    rotator.next();
    sequence.push_back(shared());
  }
  bool differsFromListOrder = false;
  for (std::size_t index = 0; index < sequence.size(); ++index) {
    if (index > 0) {
      EXPECT_NE(sequence[index], sequence[index - 1]) << "step " << index;
    }
    if (sequence[index] != items[index % items.size()]) differsFromListOrder = true;
  }
  for (std::size_t round = 0; round + items.size() <= sequence.size(); round += items.size()) {
    const std::set<std::string> inRound(sequence.begin() + static_cast<long>(round),
                                        sequence.begin() + static_cast<long>(round + items.size()));
    EXPECT_EQ(inRound.size(), items.size()) << "round from step " << round;
  }
  EXPECT_TRUE(differsFromListOrder);
}

TEST_F(RotatorTests, AShuffleThatWouldRepeatTheLastItemStartsOtherwise) {
  // Draws of 0, 1, 0, 1, … lay two items out as b, a then a, b: the second
  // round would open with a, just shown, so it is turned round.
  auto draws = std::make_shared<std::size_t>(0);
  auto& rotator = start(
      [](WallpaperPreferences& p) {
        p.wallpaperPlaylist = {"https://a.example", "https://b.example"};
        p.playlistShuffled = true;
      },
      [draws](std::size_t) { return (*draws)++ % 2; });
  EXPECT_EQ(shared(), "https://b.example");
  std::vector<std::string> sequence{shared()};
  for (int step = 0; step < 5; ++step) {
    rotator.next();
    sequence.push_back(shared());
  }
  for (std::size_t index = 1; index < sequence.size(); ++index) {
    EXPECT_NE(sequence[index], sequence[index - 1]) << index;
  }
}

TEST_F(RotatorTests, AFolderIsEveryVideoAndPictureInItByNameAndIsReadAgainWhenItChanges) {
  const auto folder = (root / "wallpapers").string();
  file("wallpapers/b.png");
  file("wallpapers/a.webm");
  file("wallpapers/notes.txt");
  file("wallpapers/nested/c.png");
  auto& rotator = start([&](WallpaperPreferences& p) { p.wallpaperPlaylist = {folder}; });
  EXPECT_TRUE(folders.isWatching(folder));
  EXPECT_EQ(shared(), folder + "/a.webm");
  ASSERT_TRUE(rotator.positionFor("A"));
  EXPECT_EQ(rotator.positionFor("A")->count, 2u);

  rotator.next();
  EXPECT_EQ(shared(), folder + "/b.png");
  const auto added = file("wallpapers/c.jpg");
  folders.fire(folder);
  EXPECT_EQ(shared(), folder + "/b.png") << "the item shown keeps its place";
  EXPECT_EQ(rotator.positionFor("A")->count, 3u);
  rotator.next();
  EXPECT_EQ(shared(), added);

  fs::remove(added);
  folders.fire(folder);
  EXPECT_EQ(rotator.positionFor("A")->count, 2u);
  EXPECT_NE(shared(), added);
}

// two.png is removed after start, so the first next() skips straight to three.png. The next two
// moves wrap through one.png, skip two.png again and land on three.png, yet its path is logged
// only once.
TEST_F(RotatorTests, AVanishedFileIsSkippedWithOneLogLine) {
  const auto first = file("one.png");
  const auto second = file("two.png");
  const auto third = file("three.png");
  auto& rotator = start([&](WallpaperPreferences& p) { p.wallpaperPlaylist = {first, second, third}; });
  fs::remove(second);
  CapturingLogSink log;
  rotator.next();
  EXPECT_EQ(shared(), third);
  rotator.next();
  rotator.next();
  EXPECT_EQ(shared(), third);
  int lines = 0;
  for (const auto& message : log.messages()) lines += message.find(second) != std::string::npos ? 1 : 0;
  EXPECT_EQ(lines, 1);
}

// No case leaves a usable item: ftp and mailto addresses are not used, the folder holds no media,
// and the missing file is skipped. The shared entry then becomes the empty string, meaning the
// built-in page, a log line says so, and next() keeps that page.
TEST_F(RotatorTests, AListWithNothingUsableShowsTheBuiltInPageWithALogLine) {
  fs::create_directories(root / "empty");
  const auto gone = (root / "gone.png").string();
  struct Case {
    const char* name;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"not addresses", {"ftp://a.example", "mailto:someone@example.com"}},
      {"an empty folder", {(root / "empty").string()}},
      {"a file that is gone", {gone, "ftp://a.example"}},
  };
  for (const auto& example : cases) {
    CapturingLogSink log;
    shown.clear();
    auto& rotator = start([&](WallpaperPreferences& p) { p.wallpaperPlaylist = example.entries; });
    EXPECT_EQ(shared(), "") << example.name;
    bool said = false;
    for (const auto& message : log.messages()) said = said || message.find("built-in page is shown") != std::string::npos;
    EXPECT_TRUE(said) << example.name;
    rotator.next();
    EXPECT_EQ(shared(), "") << example.name;
  }
}

// B turns its own list, starting at its own address x, while C has a single address and no list,
// and A follows the shared list. next with a display name moves only that display's list; next()
// with no name moves all of them, so B wraps from y back to x. In positionFor, c is third of three
// and B's x is first of two, and the last field is true only for a display's own list.
TEST_F(RotatorTests, DisplaysOwnListsTurnAloneAndTheSharedOneForTheRest) {
  auto& rotator = start([](WallpaperPreferences& p) {
    p.wallpaperPlaylist = threePages;
    p.perDisplayWallpaperPlaylists = {{"B", {"https://x.example", "https://y.example"}}};
    p.perDisplayWallpaperAddresses = {{"B", "https://x.example"}, {"C", "https://own.example"}};
  });
  ASSERT_EQ(shown.back().perDisplay.at("B"), "https://x.example");
  EXPECT_TRUE(rotator.next("B"));
  EXPECT_EQ(shown.back().perDisplay.at("B"), "https://y.example");
  EXPECT_EQ(shared(), "https://a.example");
  EXPECT_TRUE(rotator.next("A"));
  EXPECT_EQ(shared(), "https://b.example");
  EXPECT_EQ(shown.back().perDisplay.at("B"), "https://y.example");
  EXPECT_FALSE(rotator.next("C")) << "a display with its own single address shows no list";
  EXPECT_TRUE(rotator.next());
  EXPECT_EQ(shared(), "https://c.example");
  EXPECT_EQ(shown.back().perDisplay.at("B"), "https://x.example");

  EXPECT_EQ(rotator.positionFor("A"), (PlaylistPosition{3, 3, "https://c.example", false}));
  EXPECT_EQ(rotator.positionFor("B"), (PlaylistPosition{1, 2, "https://x.example", true}));
  EXPECT_FALSE(rotator.positionFor("C"));
}

// A list counts only where a connected display would show it: B's own list, or the shared list on
// a display without its own address, so C never counts.
TEST_F(RotatorTests, AListIsInUseOnlyWhereAConnectedDisplayShowsIt) {
  struct Case {
    const char* what;
    std::vector<std::string> shared;
    std::vector<std::string> connected;
    bool inUse;
  };
  const Case cases[] = {
      {"only a disconnected display has a list", {}, {"A", "C"}, false},
      {"a connected display has its own list", {}, {"A", "B"}, true},
      {"the shared list reaches every display without its own address", threePages, {"A"}, true},
      {"the shared list, but the one display has its own address", threePages, {"C"}, false},
      {"no display connected", threePages, {}, false},
  };
  for (const auto& example : cases) {
    auto& rotator = start([&](WallpaperPreferences& p) {
      p.wallpaperPlaylist = example.shared;
      p.perDisplayWallpaperPlaylists = {{"B", {"https://x.example", "https://y.example"}}};
      p.perDisplayWallpaperAddresses = {{"B", "https://x.example"}, {"C", "https://own.example"}};
    });
    EXPECT_EQ(rotator.showsAListOn(example.connected), example.inUse) << example.what;
  }
}

// Turning on interval rotation adds a timer without moving from b. A new list restarts at its
// first item, and an empty list removes the timer and hands over empty entries.
TEST_F(RotatorTests, ChangedPreferencesRebuildTheListsAndTheTimer) {
  auto& rotator = start([](WallpaperPreferences& p) { p.wallpaperPlaylist = threePages; });
  rotator.next();
  EXPECT_FALSE(rotator.hasRotationTimer());
  preferences.change([](WallpaperPreferences& p) {
    p.playlistRotation = "interval";
    p.playlistIntervalInMinutes = 5;
  });
  EXPECT_TRUE(rotator.hasRotationTimer());
  EXPECT_EQ(shared(), "https://b.example") << "a new timer leaves the list where it was";
  preferences.change([](WallpaperPreferences& p) { p.wallpaperPlaylist = {"https://z.example", "https://a.example"}; });
  EXPECT_EQ(shared(), "https://z.example");
  preferences.change([](WallpaperPreferences& p) { p.wallpaperPlaylist.clear(); });
  EXPECT_FALSE(rotator.inUse());
  EXPECT_FALSE(rotator.hasRotationTimer());
  EXPECT_EQ(shown.back(), PlaylistEntries{});
}

// A thousand one-minute ticks with a refresh every hundred still leave one folder watch, one
// pending timer and the five files counted once.
TEST_F(RotatorTests, ManyRotationsKeepNoMoreStateThanOneRound) {
  const auto folder = (root / "many").string();
  for (int index = 0; index < 5; ++index) file("many/" + std::to_string(index) + ".png");
  auto& rotator = start([&](WallpaperPreferences& p) {
    p.wallpaperPlaylist = {folder};
    p.playlistRotation = "interval";
    p.playlistIntervalInMinutes = 1;
  });
  for (int turn = 0; turn < 1000; ++turn) {
    scheduler.advance(std::chrono::minutes(1));
    if (turn % 100 == 0) folders.fire(folder);
  }
  EXPECT_EQ(folders.watchCount(), 1u);
  EXPECT_EQ(rotator.positionFor("A")->count, 5u);
  EXPECT_EQ(scheduler.pendingTimers().size(), 1u);
}

}  // namespace
}  // namespace orvelle
