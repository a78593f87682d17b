/*
 * Tests PreferencesStore against an in-memory defaults fake and a log sink that captures each
 * record. Each test builds fresh defaults and constructs a store, which reads the stored record as
 * it is built. The tests then check the loaded preferences, the fake's write count and stored
 * text, the logged records, and the bytes the fake keeps before an undecodable value is replaced.
 * Observers come in two kinds: subscribe callbacks run on every change, while observeNextChange
 * callbacks run for one change only. The tests tell them apart by counting calls.
 */
#include "Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/CapturingLogSink.h"
#include "fakes/InMemoryUserDefaults.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::InMemoryUserDefaults;

// A std::string copy of the key, used to read the fake's stored text and to look up its kept
// copies.
const std::string key(preferencesDefaultsKey);

TEST(PreferencesStoreTests, KeyIsTheLogSubsystemFollowedByPreferences) {
  // If this key changed, the store would look somewhere other than where earlier runs wrote, so
  // existing preferences would load as the defaults.
  EXPECT_EQ(preferencesDefaultsKey, "tech.brackwell.orvelle.preferences");
}

TEST(PreferencesStoreTests, FirstStartGivesTheDefaultsAndWritesNothing) {
  CapturingLogSink logs;
  InMemoryUserDefaults defaults;
  PreferencesStore store(defaults);
  EXPECT_EQ(store.preferences(), WallpaperPreferences{});
  EXPECT_EQ(defaults.writes, 0);
  EXPECT_FALSE(defaults.text(key).has_value());
  EXPECT_TRUE(logs.records.empty());
}

TEST(PreferencesStoreTests, UndecodableStoredValueGivesDefaultsWithOneLineSayingWhyAndIsKeptBeforeTheFirstChange) {
  struct Case {
    const char* name;
    std::string stored;
    std::string why;
  };
  // An empty why means only the fixed prefix of the log line is checked; the wording after it for
  // syntax, truncation, encoding and empty-input failures is left open.
  const Case cases[] = {
      {"not JSON", "this is not JSON {", ""},
      {"truncated", R"({"wallpaperEnabled":false,"userPaused":tr)", ""},
      {"not an object", R"(["userPaused"])", "the top level is not an object"},
      {"a string record", R"("https://example.org/")", "the top level is not an object"},
      {"a null record", "null", "the top level is not an object"},
      {"text where a Boolean belongs", R"({"wallpaperEnabled":"yes","wallpaperAddress":"https://example.org/"})",
       "\"wallpaperEnabled\" is not a Boolean"},
      {"text where an integer belongs", R"({"reloadIntervalInMinutes":"5","userPaused":true})",
       "\"reloadIntervalInMinutes\" is not an integer in the signed 64-bit range"},
      {"invalid UTF-8", std::string("{\"wallpaperAddress\":\"\xff\xfe\"}"), ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturingLogSink logs;
    InMemoryUserDefaults defaults;
    defaults.storeText(key, c.stored);
    PreferencesStore store(defaults);
    EXPECT_EQ(store.preferences(), WallpaperPreferences{});
    ASSERT_EQ(logs.records.size(), 1u);
    EXPECT_EQ(logs.records[0].level, LogLevel::error);
    const std::string prefix = "could not decode the stored preferences, using the defaults: ";
    // rfind with start position 0 returns 0 only when the message begins with the prefix.
    EXPECT_EQ(logs.records[0].message.rfind(prefix, 0), 0u) << logs.records[0].message;
    if (!c.why.empty()) {
      EXPECT_EQ(logs.records[0].message, prefix + c.why);
    }
    // Loading rewrites nothing, so the damaged bytes stay as they were until the first change.
    EXPECT_EQ(defaults.writes, 0);
    EXPECT_EQ(defaults.text(key), c.stored);

    // The first change writes once, and the fake must already hold the original bytes in kept
    // under the same key; they are compared as text.
    store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = true; });
    EXPECT_EQ(defaults.writes, 1);
    EXPECT_NE(defaults.text(key), c.stored);
    ASSERT_EQ(defaults.kept.count(key), 1u) << "the stored bytes were replaced without a copy";
    EXPECT_EQ(std::string(defaults.kept[key].begin(), defaults.kept[key].end()), c.stored);
  }
}

// A readable record gives no log line and no kept copy, even after it has been overwritten.
TEST(PreferencesStoreTests, DecodableStoredValueIsNeitherLoggedNorKept) {
  CapturingLogSink logs;
  InMemoryUserDefaults defaults;
  defaults.storeText(key, R"({"userPaused":true})");
  PreferencesStore store(defaults);
  EXPECT_TRUE(store.preferences().userPaused);
  store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = false; });
  EXPECT_TRUE(logs.records.empty());
  EXPECT_TRUE(defaults.kept.empty());
}

// A value that exists but is not data is treated like a missing one: defaults, and no write.
TEST(PreferencesStoreTests, StoredValueThatIsNotDataGivesTheDefaults) {
  InMemoryUserDefaults defaults;
  defaults.storeNonData(key);
  PreferencesStore store(defaults);
  EXPECT_EQ(store.preferences(), WallpaperPreferences{});
  EXPECT_EQ(defaults.writes, 0);
}

TEST(PreferencesStoreTests, LoadsTheStoredRecord) {
  InMemoryUserDefaults defaults;
  // The escaped slashes decode to plain '/', and a negative interval is loaded as -3 without being
  // rejected.
  defaults.storeText(key, R"({"userPaused":true,"wallpaperAddress":"https:\/\/example.org\/a","reloadIntervalInMinutes":-3})");
  PreferencesStore store(defaults);
  WallpaperPreferences expected;
  expected.userPaused = true;
  expected.wallpaperAddress = "https://example.org/a";
  expected.reloadIntervalInMinutes = -3;
  EXPECT_EQ(store.preferences(), expected);
  EXPECT_EQ(defaults.writes, 0);
}

TEST(PreferencesStoreTests, AssigningAnEqualRecordWritesNothingAndTellsNoOne) {
  InMemoryUserDefaults defaults;
  PreferencesStore store(defaults);
  int lasting = 0;
  int oneShot = 0;
  auto subscription = store.subscribe([&] { ++lasting; });
  auto next = store.observeNextChange([&] { ++oneShot; });

  WallpaperPreferences equal;
  // The default map is empty, so this record differs from it, and the first assignment writes once
  // and calls each observer once.
  equal.perDisplayWallpaperAddresses = {{"B", "b"}, {"A", "a"}};
  store.setPreferences(equal);
  ASSERT_EQ(defaults.writes, 1);
  ASSERT_EQ(lasting, 1);
  ASSERT_EQ(oneShot, 1);

  WallpaperPreferences sameAgain;
  // The same two pairs inserted in the other order give an equal map, so this record equals the
  // stored one.
  sameAgain.perDisplayWallpaperAddresses.emplace("A", "a");
  sameAgain.perDisplayWallpaperAddresses.emplace("B", "b");
  // The first one-shot observer was used up by the first change, so a new one is needed to show
  // that the equal assignment calls no observer.
  auto nextAgain = store.observeNextChange([&] { ++oneShot; });
  store.setPreferences(sameAgain);
  EXPECT_EQ(defaults.writes, 1);
  EXPECT_EQ(lasting, 1);
  EXPECT_EQ(oneShot, 1);
}

TEST(PreferencesStoreTests, AssigningADifferentRecordWritesItsJsonAndNotifies) {
  InMemoryUserDefaults defaults;
  PreferencesStore store(defaults);
  std::optional<std::string> storedWhenTold;
  auto subscription = store.subscribe([&] { storedWhenTold = defaults.text(key); });
  WallpaperPreferences changed;
  changed.wallpaperEnabled = false;
  changed.originalSystemWallpaperAddresses = {{"D", "file:///pictures/a.png"}};
  store.setPreferences(changed);
  EXPECT_EQ(store.preferences(), changed);
  EXPECT_EQ(defaults.writes, 1);
  EXPECT_EQ(defaults.text(key), changed.jsonText());
  // Observers find the new value already stored.
  EXPECT_EQ(storedWhenTold, changed.jsonText());
}

TEST(PreferencesStoreTests, OneShotObserverIsToldBeforeTheValueChangesAndOnlyOnce) {
  InMemoryUserDefaults defaults;
  PreferencesStore store(defaults);
  std::vector<bool> seen;
  // The callback reads the store while it runs, and it records false, the value from before the
  // change.
  auto next = store.observeNextChange([&] { seen.push_back(store.preferences().userPaused); });
  store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = true; });
  store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = false; });
  EXPECT_EQ(seen, std::vector<bool>{false});
}

TEST(PreferencesStoreTests, TogglingUserPausedTwiceWritesTwiceAndNotifiesTwice) {
  InMemoryUserDefaults defaults;
  PreferencesStore store(defaults);
  int told = 0;
  auto subscription = store.subscribe([&] { ++told; });
  store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = !p.userPaused; });
  EXPECT_TRUE(store.preferences().userPaused);
  store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = !p.userPaused; });
  EXPECT_FALSE(store.preferences().userPaused);
  EXPECT_EQ(defaults.writes, 2);
  EXPECT_EQ(told, 2);
  // Two toggles still write twice although the result equals the defaults, because each change is
  // compared only with the previous value.
  EXPECT_EQ(WallpaperPreferences::fromJson(*defaults.text(key)), WallpaperPreferences{});
}

TEST(PreferencesStoreTests, InPlaceChangeThatChangesNothingNotifiesButWritesNothing) {
  InMemoryUserDefaults defaults;
  PreferencesStore store(defaults);
  int lasting = 0;
  int oneShot = 0;
  auto subscription = store.subscribe([&] { ++lasting; });
  auto next = store.observeNextChange([&] { ++oneShot; });
  // Setting menuBarIconVisible to true leaves the default record unchanged, yet both observers
  // still run; only the write is skipped.
  store.modifyPreferences([](WallpaperPreferences& p) { p.menuBarIconVisible = true; });
  EXPECT_EQ(lasting, 1);
  EXPECT_EQ(oneShot, 1);
  EXPECT_EQ(defaults.writes, 0);
}

TEST(PreferencesStoreTests, SecondStoreOnTheSameDefaultsReadsWhatTheFirstWrote) {
  InMemoryUserDefaults defaults;
  PreferencesStore first(defaults);
  first.modifyPreferences([](WallpaperPreferences& p) {
    // The values exercise JSON escaping of quotes and slashes, non-ASCII text, and a
    // whitespace-only per-display value, all of which must survive a write followed by a fresh
    // load.
    p.wallpaperAddress = "https://example.org/w?x=\"1\"&y=/é";
    p.perDisplayWallpaperAddresses["11111111-2222-3333-4444-555555555555"] = "  ";
    p.reloadIntervalInMinutes = 15;
    p.pauseWhenOnBattery = true;
    p.pauseInLowPowerMode = false;
    p.synchronizeSystemWallpaper = true;
    p.menuBarIconVisible = false;
  });
  PreferencesStore second(defaults);
  EXPECT_EQ(second.preferences(), first.preferences());
}

}  // namespace
}  // namespace orvelle
