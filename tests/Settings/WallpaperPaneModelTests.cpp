/*
 * Drives WallpaperPaneModel against fake preference and screen providers and checks the rules its
 * view relies on. A shared Pane fixture builds the model, counts store writes and wallpaper
 * reloads, and calls paneShown so the drafts load from the store. Most cases are table rows: an
 * act step edits drafts or screens, then an expect step reads back the model and the fake store.
 * Drafts reach the store through applyDrafts, while the toggle, the pickers, file choices and the
 * address buttons write at once. Further tables cover long addresses, load problems reported per
 * display, outside store changes, address checks, chosen files and media fits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/ObserverList.h"
#include "Settings/WallpaperPaneModel.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeScreenProvider.h"

namespace orvelle {
namespace {

using testing::FakePreferencesProvider;
using testing::FakeScreenProvider;

// Three display identifiers: the first two are given screens in the lists below, and the third
// appears only in stored preferences, as a display that is not connected.
const std::string left = "AAAAAAAA-0000-5000-8000-000000000001";
const std::string right = "AAAAAAAA-0000-5000-8000-000000000002";
const std::string unplugged = "AAAAAAAA-0000-5000-8000-000000000003";

// Builds a 1920 by 1080 screen at horizontal offset x. The connector name is the model text with a
// prefix, so a test can tell the fallback name apart from the model name.
ScreenDescription screen(const std::string& id, const std::string& model, double x = 0) {
  ScreenDescription description;
  description.frame = ScreenFrame{x, 0, 1920, 1080};
  description.identifier = DisplayIdentifier(id);
  description.name = "connector-" + model;
  description.localizedName = model;
  return description;
}

// Builds stored preferences from a shared address, optional per-display addresses keyed by
// identifier string, and a reload interval in minutes; every other field keeps its default.
WallpaperPreferences stored(const std::string& address, std::map<std::string, std::string> perDisplay = {},
                            std::int64_t interval = 0) {
  WallpaperPreferences preferences;
  preferences.wallpaperAddress = address;
  preferences.perDisplayWallpaperAddresses = std::move(perDisplay);
  preferences.reloadIntervalInMinutes = interval;
  return preferences;
}

// Owns everything a model under test needs. store and screens are declared before model, so they
// are built before it and destroyed after it; the model reads and observes both. The reload
// callback and the store subscription only count, so a case can assert how many reloads and store
// writes its actions caused.
struct Pane {
  Pane(const WallpaperPreferences& initial, std::vector<ScreenDescription> screenList) : store(initial) {
    screens.screenList = std::move(screenList);
    model = std::make_unique<WallpaperPaneModel>(store, screens, [this] { ++reloads; });
    // The subscription is made before paneShown, so any write made while loading would be counted;
    // the cases expect none.
    observation = store.subscribe([this] { ++storeChanges; });
    model->paneShown();
  }
  FakePreferencesProvider store;
  FakeScreenProvider screens;
  int reloads = 0;
  int storeChanges = 0;
  std::unique_ptr<WallpaperPaneModel> model;
  Subscription observation;
};

// One table row: the initial store contents and screens, an action run on the built pane, and the
// checks run on it afterwards.
struct PaneCase {
  const char* name;
  WallpaperPreferences initial;
  std::vector<ScreenDescription> screens;
  std::function<void(Pane&)> act;
  std::function<void(const Pane&)> expect;
};

// Lets gtest print a failing row by its name rather than by its bytes.
std::ostream& operator<<(std::ostream& out, const PaneCase& paneCase) { return out << paneCase.name; }

class WallpaperPaneModelTests : public ::testing::TestWithParam<PaneCase> {};

// Each row gets a fresh Pane, so no state carries over between rows.
TEST_P(WallpaperPaneModelTests, FollowsThePaneRules) {
  Pane pane(GetParam().initial, GetParam().screens);
  GetParam().act(pane);
  GetParam().expect(pane);
}

// twoScreens places the second screen at x 1920, directly right of the first.
const std::vector<ScreenDescription> oneScreen{screen(left, "DELL U2720Q")};
const std::vector<ScreenDescription> twoScreens{screen(left, "DELL U2720Q"), screen(right, "LG HDR 4K", 1920)};

INSTANTIATE_TEST_SUITE_P(
    Cases, WallpaperPaneModelTests,
    ::testing::Values(
        PaneCase{"DraftsLoadFromTheStoreWhenShownAndNothingIsUnapplied", stored("example.com", {{right, "b.example.com"}}),
                 twoScreens, [](Pane&) {},
                 [](const Pane& pane) {
                   // A display without its own stored address shows an empty field, not the shared
                   // address.
                   EXPECT_EQ(pane.model->draftWallpaperAddress(), "example.com");
                   EXPECT_EQ(pane.model->draftAddress(right), "b.example.com");
                   EXPECT_EQ(pane.model->draftAddress(left), "");
                   EXPECT_FALSE(pane.model->hasUnappliedChanges());
                   EXPECT_FALSE(pane.model->canApply());
                   EXPECT_FALSE(pane.model->showsAddressWarning());
                 }},
        PaneCase{"ASingleWordShowsTheWarningDisablesApplyAndApplyingWritesNothing", stored("example.com"), oneScreen,
                 [](Pane& pane) {
                   // A bare word such as this is refused as an address: the draft is kept, but
                   // applying writes nothing.
                   pane.model->setDraftWallpaperAddress("intranet");
                   EXPECT_FALSE(pane.model->applyDrafts());
                 },
                 [](const Pane& pane) {
                   EXPECT_TRUE(pane.model->showsAddressWarning());
                   EXPECT_TRUE(pane.model->hasUnappliedChanges());
                   EXPECT_FALSE(pane.model->canApply());
                   EXPECT_EQ(pane.store.preferences().wallpaperAddress, "example.com");
                   EXPECT_EQ(pane.storeChanges, 0);
                   EXPECT_EQ(pane.model->draftWallpaperAddress(), "intranet");
                 }},
        PaneCase{"BlanksAroundAnAddressEnableApplyAndAreTrimmedOnApply", stored("example.com"), oneScreen,
                 [](Pane& pane) {
                   // The surrounding blanks and newline do not block applying. Only the trimmed
                   // text is stored, and the bracketed placeholder stays in it as typed.
                   pane.model->setDraftWallpaperAddress("  clock.example.org/?w=[[screenWidth]] \n");
                   EXPECT_TRUE(pane.model->canApply());
                   EXPECT_TRUE(pane.model->applyDrafts());
                 },
                 [](const Pane& pane) {
                   EXPECT_EQ(pane.store.preferences().wallpaperAddress, "clock.example.org/?w=[[screenWidth]]");
                   // After applying, the shared draft itself is replaced by the trimmed text, so
                   // nothing is left unapplied.
                   EXPECT_EQ(pane.model->draftWallpaperAddress(), "clock.example.org/?w=[[screenWidth]]");
                   EXPECT_FALSE(pane.model->canApply());
                   EXPECT_EQ(pane.storeChanges, 1);
                 }},
        PaneCase{"BlanksAloneAroundTheStoredAddressStillCountAsAChange", stored("example.com"), oneScreen,
                 [](Pane& pane) { pane.model->setDraftWallpaperAddress(" example.com"); },
                 [](const Pane& pane) { EXPECT_TRUE(pane.model->canApply()); }},
        PaneCase{"ABlankPerDisplayDraftRemovesThatDisplaysEntry", stored("example.com", {{left, "a.example.com"}, {right, "b.example.com"}}),
                 twoScreens,
                 [](Pane& pane) {
                   // A draft of only blanks counts as empty for a display, so applying drops that
                   // display's entry rather than storing blanks.
                   pane.model->setDraftAddress(left, "   ");
                   EXPECT_TRUE(pane.model->canApply());
                   EXPECT_TRUE(pane.model->applyDrafts());
                 },
                 [](const Pane& pane) {
                   EXPECT_EQ(pane.store.preferences().perDisplayWallpaperAddresses,
                             (std::map<std::string, std::string>{{right, "b.example.com"}}));
                   // Per-display drafts keep their text as typed.
                   EXPECT_EQ(pane.model->draftAddress(left), "   ");
                   // Trimmed, the blank draft matches the missing entry, so there is nothing left
                   // to apply.
                   EXPECT_FALSE(pane.model->canApply());
                 }},
        PaneCase{"PerDisplayDraftsAreStoredTrimmed", stored("example.com"), twoScreens,
                 [](Pane& pane) {
                   // Unlike the shared draft, which is rewritten trimmed, a per-display draft
                   // keeps its blanks after applying while the store gets the trimmed text.
                   pane.model->setDraftAddress(right, " b.example.com ");
                   EXPECT_TRUE(pane.model->applyDrafts());
                 },
                 [](const Pane& pane) {
                   EXPECT_EQ(pane.store.preferences().perDisplayWallpaperAddresses,
                             (std::map<std::string, std::string>{{right, "b.example.com"}}));
                   EXPECT_EQ(pane.model->draftAddress(right), " b.example.com ");
                   // The typed and stored texts differ only in blanks, so this draft does not
                   // count as unapplied.
                   EXPECT_FALSE(pane.model->hasUnappliedChanges());
                 }},
        PaneCase{"AnInvalidPerDisplayDraftBlocksApplyAndBothAddressButtons", stored("example.com"), twoScreens,
                 [](Pane& pane) {
                   // One invalid per-display draft blocks every write of the address drafts,
                   // including both buttons that set the shared address.
                   pane.model->setDraftAddress(right, "intranet");
                   EXPECT_FALSE(pane.model->canApply());
                   EXPECT_FALSE(pane.model->useBuiltInWallpaper());
                   // The built-in button still empties the shared field, even though it wrote
                   // nothing.
                   EXPECT_EQ(pane.model->draftWallpaperAddress(), "");
                   EXPECT_FALSE(pane.model->useBrackwellTechBackground());
                 },
                 [](const Pane& pane) {
                   // The second button likewise fills the shared field with the default address,
                   // yet the store below keeps its initial contents and sees no writes.
                   EXPECT_EQ(pane.model->draftWallpaperAddress(), WallpaperPreferences::defaultWallpaperAddress());
                   EXPECT_FALSE(pane.model->showsAddressWarning());  // per-display fields show no warning
                   EXPECT_EQ(pane.store.preferences(), stored("example.com"));
                   EXPECT_EQ(pane.storeChanges, 0);
                 }},
        PaneCase{"APerDisplayDraftIsCheckedWithItsPlaceholdersFilled", stored("example.com"), twoScreens,
                 [](Pane& pane) { pane.model->setDraftAddress(right, "[[screenWidth]]"); },
                 [](const Pane& pane) { EXPECT_FALSE(pane.model->allDraftsValid()); }},
        PaneCase{"UseBuiltInWallpaperStoresAnEmptySharedAddress", stored("example.com", {{right, "b.example.com"}}), twoScreens,
                 [](Pane& pane) { EXPECT_TRUE(pane.model->useBuiltInWallpaper()); },
                 [](const Pane& pane) {
                   // Only the shared address is emptied; the right display's own address survives.
                   EXPECT_EQ(pane.store.preferences(), stored("", {{right, "b.example.com"}}));
                   EXPECT_EQ(pane.model->draftWallpaperAddress(), "");
                 }},
        PaneCase{"UseBrackwellTechBackgroundStoresTheMakersPage", stored(""), oneScreen,
                 [](Pane& pane) { EXPECT_TRUE(pane.model->useBrackwellTechBackground()); },
                 [](const Pane& pane) {
                   // Starting from an empty shared address, the button writes the default address.
                   EXPECT_EQ(pane.store.preferences().wallpaperAddress, WallpaperPreferences::defaultWallpaperAddress());
                 }},
        PaneCase{"ADisconnectedDisplaysStoredAddressSurvivesApplying",
                 stored("example.com", {{unplugged, "gone.example.com"}, {right, "b.example.com"}}), twoScreens,
                 [](Pane& pane) {
                   // Setting left adds an entry and emptying right removes one. The unplugged
                   // display has no field at all, so its entry is carried over untouched.
                   pane.model->setDraftAddress(left, "a.example.com");
                   pane.model->setDraftAddress(right, "");
                   EXPECT_TRUE(pane.model->applyDrafts());
                 },
                 [](const Pane& pane) {
                   EXPECT_EQ(pane.store.preferences().perDisplayWallpaperAddresses,
                             (std::map<std::string, std::string>{{unplugged, "gone.example.com"}, {left, "a.example.com"}}));
                 }},
        PaneCase{"AnUnknownStoredIntervalShowsNoChoiceUntilOneIsChosen", stored("example.com", {}, 7), oneScreen,
                 [](Pane& pane) {
                   // The stored 7 minutes match none of the picker's choices, so nothing is
                   // selected.
                   EXPECT_EQ(pane.model->selectedReloadInterval(), std::nullopt);
                   // The picker takes a choice index, not minutes; as checked below, choice 3
                   // stores 360 minutes.
                   pane.model->chooseReloadInterval(3);
                 },
                 [](const Pane& pane) {
                   // Choosing an interval writes at once, without applyDrafts.
                   EXPECT_EQ(pane.store.preferences().reloadIntervalInMinutes, 360);
                   EXPECT_EQ(pane.model->selectedReloadInterval(), 3u);
                 }},
        PaneCase{"ToggleAndIntervalWriteAtOnceAndLeaveUnappliedDraftsAlone", stored("example.com", {}, 60), twoScreens,
                 [](Pane& pane) {
                   // Both drafts, one of them invalid, stay unapplied while the toggle and the
                   // picker each write immediately.
                   pane.model->setDraftWallpaperAddress("draft.example.com");
                   pane.model->setDraftAddress(left, "intranet");
                   pane.model->setWallpaperEnabled(false);
                   pane.model->chooseReloadInterval(4);
                 },
                 [](const Pane& pane) {
                   // Choice 4 stores 1440 minutes. The shared address is still the stored one, not
                   // the draft.
                   WallpaperPreferences expected = stored("example.com", {}, 1440);
                   expected.wallpaperEnabled = false;
                   EXPECT_EQ(pane.store.preferences(), expected);
                   // There is one write for the toggle and one for the picker choice; the drafts
                   // caused none.
                   EXPECT_EQ(pane.storeChanges, 2);
                   EXPECT_EQ(pane.model->draftWallpaperAddress(), "draft.example.com");
                   EXPECT_EQ(pane.model->draftAddress(left), "intranet");
                   EXPECT_FALSE(pane.model->wallpaperEnabled());
                 }},
        PaneCase{"OneDisplayHasNoPerDisplaySection", stored(""), oneScreen, [](Pane&) {},
                 [](const Pane& pane) { EXPECT_FALSE(pane.model->showsPerDisplaySection()); }},
        PaneCase{"ASecondDisplayArrivingListsBothByNameAndKeepsTheDrafts", stored(""), oneScreen,
                 [](Pane& pane) {
                   pane.model->setDraftWallpaperAddress("typed.example.com");
                   pane.model->setDraftAddress(right, "mine.example.com");
                   // A display arrives by changing the fake's list and posting the change. The
                   // draft for right was typed before that display existed.
                   pane.screens.screenList = twoScreens;
                   pane.screens.postScreenParametersChanged();
                 },
                 [](const Pane& pane) {
                   // With two displays the per-display section appears, listing them in screen
                   // order by their model names.
                   EXPECT_TRUE(pane.model->showsPerDisplaySection());
                   EXPECT_EQ(pane.model->connectedDisplays(),
                             (std::vector<ConnectedDisplay>{{left, "DELL U2720Q"}, {right, "LG HDR 4K"}}));
                   EXPECT_EQ(pane.model->draftWallpaperAddress(), "typed.example.com");
                   EXPECT_EQ(pane.model->draftAddress(right), "mine.example.com");
                 }},
        PaneCase{"ADisplayLeavingHidesTheSectionAndKeepsItsDraft", stored(""), twoScreens,
                 [](Pane& pane) {
                   // The right display's draft outlives its screen: the section hides, but the
                   // draft remains and still counts toward applying.
                   pane.model->setDraftAddress(right, "mine.example.com");
                   pane.screens.screenList = oneScreen;
                   pane.screens.postScreenParametersChanged();
                 },
                 [](const Pane& pane) {
                   EXPECT_FALSE(pane.model->showsPerDisplaySection());
                   EXPECT_EQ(pane.model->draftAddress(right), "mine.example.com");
                   EXPECT_TRUE(pane.model->canApply());
                 }},
        PaneCase{"ScreensWithoutAnIdentifierAreLeftOutAndAMissingModelFallsBackToTheConnector", stored(""),
                 [] {
                   auto screens = twoScreens;
                   // The first screen loses its identifier and so cannot be listed; the second
                   // loses its model name and shows its connector name instead.
                   screens[0].identifier.reset();
                   screens[1].localizedName.clear();
                   return screens;
                 }(),
                 [](Pane&) {},
                 [](const Pane& pane) {
                   EXPECT_EQ(pane.model->connectedDisplays(), (std::vector<ConnectedDisplay>{{right, "connector-LG HDR 4K"}}));
                   // One listed display is not enough for the per-display section, even with two
                   // screens attached.
                   EXPECT_FALSE(pane.model->showsPerDisplaySection());
                 }},
        PaneCase{"IdenticalMonitorsAreToldApartByConnectorAndPlace", stored(""),
                 [] {
                   // Both screens share a model name, so their labels use the connector name and
                   // the screen's place on the desktop: here left at x 0 and right at x 1920.
                   auto first = screen(left, "headless", 0);
                   first.connectorName = "HEADLESS-1";
                   auto second = screen(right, "headless", 1920);
                   second.connectorName = "HEADLESS-2";
                   // The list starts with the right screen, showing that the labels keep the
                   // screen list's order rather than being sorted by place.
                   return std::vector<ScreenDescription>{second, first};
                 }(),
                 [](Pane&) {},
                 [](const Pane& pane) {
                   EXPECT_EQ(pane.model->connectedDisplays(),
                             (std::vector<ConnectedDisplay>{{right, "HEADLESS-2 \u00b7 right"}, {left, "HEADLESS-1 \u00b7 left"}}));
                 }},
        PaneCase{"ShowingThePaneAgainDiscardsUnappliedDrafts", stored("example.com"), oneScreen,
                 [](Pane& pane) {
                   // Showing the pane again reloads the drafts from the store and discards the
                   // typed address.
                   pane.model->setDraftWallpaperAddress("other.example.com");
                   pane.model->paneShown();
                 },
                 [](const Pane& pane) {
                   EXPECT_EQ(pane.model->draftWallpaperAddress(), "example.com");
                   EXPECT_FALSE(pane.model->hasUnappliedChanges());
                 }},
        PaneCase{"ReloadNowReloadsTheWallpaperWithoutWriting", stored("example.com"), oneScreen,
                 [](Pane& pane) { pane.model->reloadNow(); },
                 [](const Pane& pane) {
                   // reloadNow calls the reload callback once and writes nothing to the store.
                   EXPECT_EQ(pane.reloads, 1);
                   EXPECT_EQ(pane.storeChanges, 0);
                 }}),
    [](const ::testing::TestParamInfo<PaneCase>& info) { return std::string(info.param.name); });

// Checks when the model notifies its subscribers: on a changed draft, on a screen change and on a
// store change, but not when a draft is set to the text it already holds.
TEST(WallpaperPaneModelObservationTests, ViewsAreToldOfDraftDisplayAndStoreChanges) {
  Pane pane(stored("example.com"), {screen(left, "A")});
  int told = 0;
  Subscription observation = pane.model->subscribe([&] { ++told; });
  pane.model->setDraftWallpaperAddress("x.example.com");
  EXPECT_EQ(told, 1);
  pane.model->setDraftWallpaperAddress("x.example.com");  // unchanged: no redraw
  EXPECT_EQ(told, 1);
  // Posting a change notifies even though the screen list is the same.
  pane.screens.postScreenParametersChanged();
  EXPECT_EQ(told, 2);
  // A store write made elsewhere also reaches the model's views.
  pane.store.change([](WallpaperPreferences& preferences) { preferences.wallpaperEnabled = false; });
  EXPECT_EQ(told, 3);
  EXPECT_EQ(pane.model->draftWallpaperAddress(), "x.example.com");  // the store's change leaves drafts alone
}

// An address of `length` bytes: a valid https address padded in its query.
std::string addressOfLength(std::size_t length) {
  // The prefix is 23 bytes, so length must be at least that; the rest is filler in the query.
  std::string address = "https://example.com/?q=";
  address.append(length - address.size(), 'a');
  return address;
}

// length is the whole address in bytes; taken says whether the model should accept it.
struct LongAddressCase {
  const char* name;
  std::size_t length;
  bool taken;
};

// longestAddress is the largest accepted length. One byte more is refused, with the warning,
// rather than stored possibly cut. Each length is tried in both the shared field and a per-display
// field.
TEST(WallpaperPaneModelLongAddressTests, AnAddressThatCannotBeTakenWholeIsRefusedWithTheWarning) {
  const LongAddressCase cases[] = {
      {"the longest taken", WallpaperPaneModel::longestAddress, true},
      {"one byte more: fills a text field, so may be cut", WallpaperPaneModel::longestAddress + 1, false},
      {"100 KB", 100 * 1024, false},
      {"1 MB", 1024 * 1024, false},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    const std::string address = addressOfLength(example.length);
    ASSERT_EQ(address.size(), example.length);

    // When the shared field refuses an address it shows the warning and writes nothing to the
    // store.
    Pane shared(stored("example.com"), twoScreens);
    shared.model->setDraftWallpaperAddress(address);
    EXPECT_EQ(shared.model->showsAddressWarning(), !example.taken);
    EXPECT_EQ(shared.model->canApply(), example.taken);
    EXPECT_EQ(shared.model->applyDrafts(), example.taken);
    EXPECT_EQ(shared.store.preferences().wallpaperAddress, example.taken ? address : "example.com");
    EXPECT_EQ(shared.storeChanges, example.taken ? 1 : 0);

    // A refused per-display address leaves that display with no stored entry at all.
    Pane perDisplay(stored("example.com"), twoScreens);
    perDisplay.model->setDraftAddress(right, address);
    EXPECT_EQ(perDisplay.model->canApply(), example.taken);
    EXPECT_EQ(perDisplay.model->applyDrafts(), example.taken);
    EXPECT_EQ(perDisplay.store.preferences().perDisplayWallpaperAddresses.count(right), example.taken ? 1u : 0u);
  }
  // Blanks do not hide that a per-display field was filled to its end.
  Pane padded(stored("example.com"), twoScreens);
  // The text is longestAddress minus 1 bytes plus 2 blanks, so longestAddress plus 1 bytes.
  // Trimmed it would fit, but its raw length is past the limit, so it is refused.
  padded.model->setDraftAddress(right, addressOfLength(WallpaperPaneModel::longestAddress - 1) + "  ");
  EXPECT_FALSE(padded.model->canApply());
}

// Which displays cannot load their page, as the display coordinator says.
struct FakeLoadStates final : WallpaperLoadStateProviding {
  std::vector<DisplayIdentifier> failing;
  ObserverList<> observers;
  [[nodiscard]] std::vector<DisplayIdentifier> displaysFailingToLoad() const override { return failing; }
  [[nodiscard]] Subscription observeLoadStates(std::function<void()> action) override { return observers.add(std::move(action)); }
  void set(std::vector<DisplayIdentifier> displays) {
    failing = std::move(displays);
    observers.notify();
  }
};

// failing lists the displays that cannot load; sharedField and displayFields say which fields
// should report it.
struct LoadProblemCase {
  const char* name;
  std::vector<ScreenDescription> screens;
  std::map<std::string, std::string> ownAddresses;
  std::vector<std::string> failing;
  bool sharedField;
  std::vector<std::string> displayFields;  // the per-display fields that say so
};

// A load failure is reported on the field whose address the failing display uses. That is its own
// field if it has one and the per-display section is shown, and otherwise the shared field.
TEST(WallpaperPaneModelLoadProblemTests, TheFieldWhoseAddressCannotBeReachedSaysSo) {
  const LoadProblemCase cases[] = {
      {"all load", twoScreens, {}, {}, false, {}},
      {"a display on the shared address", twoScreens, {}, {right}, true, {}},
      {"a display on its own address", twoScreens, {{right, "mine.example.com"}}, {right}, false, {right}},
      {"both, each on its own field", twoScreens, {{right, "mine.example.com"}}, {left, right}, true, {right}},
      {"one display: the shared field speaks for it", oneScreen, {{left, "mine.example.com"}}, {left}, true, {}},
  };
  for (const auto& testCase : cases) {
    FakeLoadStates states;
    FakePreferencesProvider store(stored("example.com", testCase.ownAddresses));
    FakeScreenProvider screens;
    screens.screenList = testCase.screens;
    // The load-state source is passed as a fourth argument, which the other tests leave out.
    WallpaperPaneModel model(store, screens, [] {}, &states);
    model.paneShown();
    int told = 0;
    auto observation = model.subscribe([&] { ++told; });
    std::vector<DisplayIdentifier> failing;
    for (const auto& id : testCase.failing) failing.emplace_back(id);
    // One change to the set of failing displays notifies the model's view exactly once.
    states.set(failing);
    EXPECT_EQ(told, 1) << testCase.name;

    // In the last row the single display has its own address, yet with no per-display section the
    // shared field reports the problem.
    EXPECT_EQ(model.loadProblem().has_value(), testCase.sharedField) << testCase.name;
    if (model.loadProblem()) {
      // The shared field's text is the fixed loadProblemText.
      EXPECT_EQ(*model.loadProblem(), WallpaperPaneModel::loadProblemText) << testCase.name;
    }
    for (const auto& display : model.connectedDisplays()) {
      // A display's field reports a problem only if the row lists that display.
      const bool says = std::find(testCase.displayFields.begin(), testCase.displayFields.end(), display.id) != testCase.displayFields.end();
      EXPECT_EQ(model.loadProblem(display.id).has_value(), says) << testCase.name << ": " << display.name;
    }
    // The page loads again: every field is quiet.
    states.set({});
    // Clearing the failures quiets the shared field and every display field.
    EXPECT_FALSE(model.loadProblem()) << testCase.name;
    for (const auto& display : model.connectedDisplays()) EXPECT_FALSE(model.loadProblem(display.id)) << testCase.name;
  }
}

// An address changed elsewhere (the command line) while the pane is open.
struct OutsideChangeCase {
  // expectedShared and expectedLeft are what the two fields show after the outside change.
  const char* name;
  // What the person typed before the change; none leaves the fields as loaded.
  std::optional<std::string> typedShared;
  std::optional<std::string> typedLeft;
  std::string expectedShared;
  std::string expectedLeft;
};

TEST(WallpaperPaneModelTests, FieldsNotBeingEditedShowAnAddressStoredElsewhereAndEditedOnesKeepTheirText) {
  const OutsideChangeCase cases[] = {
      {"untouched fields follow", std::nullopt, std::nullopt, "https://new.example", "https://left-new.example"},
      {"a typed shared field stays", std::string("typed.example"), std::nullopt, "typed.example", "https://left-new.example"},
      {"a typed display field stays", std::nullopt, std::string("left-typed.example"), "https://new.example", "left-typed.example"},
  };
  for (const OutsideChangeCase& change : cases) {
    SCOPED_TRACE(change.name);
    Pane pane(stored("https://old.example", {{left, "https://left-old.example"}}), {screen(left, "A"), screen(right, "B", 1920)});
    if (change.typedShared) pane.model->setDraftWallpaperAddress(*change.typedShared);
    if (change.typedLeft) pane.model->setDraftAddress(left, *change.typedLeft);
    // The outside write replaces both stored addresses and adds one for right, which had none
    // before.
    pane.store.setPreferences(stored("https://new.example", {{left, "https://left-new.example"}, {right, "https://right.example"}}));
    EXPECT_EQ(pane.model->draftWallpaperAddress(), change.expectedShared);
    EXPECT_EQ(pane.model->draftAddress(left), change.expectedLeft);
    // A display that got its own address shows it.
    EXPECT_EQ(pane.model->draftAddress(right), "https://right.example");
    // Only fields that were typed into count as unapplied; fields that followed the store match it
    // again.
    EXPECT_EQ(pane.model->hasUnappliedChanges(), change.typedShared.has_value() || change.typedLeft.has_value());
  }
}

// A display's own address removed elsewhere empties its untouched field and leaves nothing to
// apply.
TEST(WallpaperPaneModelTests, AnOwnAddressRemovedElsewhereEmptiesItsField) {
  Pane pane(stored("https://shared.example", {{left, "https://left.example"}}), {screen(left, "A"), screen(right, "B", 1920)});
  pane.store.setPreferences(stored("https://shared.example"));
  EXPECT_EQ(pane.model->draftAddress(left), "");
  EXPECT_FALSE(pane.model->hasUnappliedChanges());
}

// The expected result of each check: one for the shared field, one for a display field.
struct AddressCheckCase {
  std::string text;
  WallpaperPaneModel::AddressCheck shared;
  WallpaperPaneModel::AddressCheck display;
};

// Both checks accept an empty text, refuse an ftp address and plain words, and report an over-long
// address as too long rather than as no address.
TEST(WallpaperPaneModelTests, AddressChecksSayWhyATextIsRefused) {
  using Check = WallpaperPaneModel::AddressCheck;
  const AddressCheckCase cases[] = {
      {"https://example.org", Check::accepted, Check::accepted},
      {"", Check::accepted, Check::accepted},
      {"ftp://example.org", Check::notAnAddress, Check::notAnAddress},
      {"not an address", Check::notAnAddress, Check::notAnAddress},
      {"https://example.org/" + std::string(WallpaperPaneModel::longestAddress, 'a'), Check::tooLong, Check::tooLong},
  };
  for (const AddressCheckCase& check : cases) {
    // Only the first 40 characters go into the trace, which keeps the long case readable.
    SCOPED_TRACE(check.text.substr(0, 40));
    EXPECT_EQ(WallpaperPaneModel::checkSharedAddress(check.text), check.shared);
    EXPECT_EQ(WallpaperPaneModel::checkDisplayAddress(check.text), check.display);
  }
}

// A chosen path or a dropped list is written to the store at once. In a dropped list, lines
// starting with # are skipped and only the first address is taken, with its percent escapes kept.
// A list with no address, or an address such as mailto, writes nothing.
TEST(WallpaperPaneModelTests, AChosenOrDroppedFileIsWhatTheFieldShowsAndItIsAppliedAtOnce) {
  struct Case {
    const char* name;
    bool forDisplay;
    std::string chosen;
    bool applied;
    std::string storedText;
  };
  const Case cases[] = {
      {"ChosenPath", false, "/home/me/Videos/sea.webm", true, "/home/me/Videos/sea.webm"},
      {"DroppedUriList", false, "# from the file manager\r\nfile:///home/me/Pictures/a%20b.png\r\nfile:///ignored.png\r\n", true,
       "file:///home/me/Pictures/a%20b.png"},
      {"ForOneDisplay", true, "/home/me/site/index.html", true, "/home/me/site/index.html"},
      {"NothingInTheList", false, "# only a comment\r\n", false, "example.com"},
      {"NotAnAddress", false, "mailto:someone@example.com", false, "example.com"},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    Pane pane(stored("example.com"), {screen(left, "DELL U2720Q"), screen(right, "LG 27UK850", 1920)});
    // With no display the choice goes to the shared field; otherwise it goes to right's field.
    const std::optional<std::string> display = example.forDisplay ? std::optional<std::string>(right) : std::nullopt;
    EXPECT_EQ(pane.model->chooseFile(display, example.chosen), example.applied);
    const auto& preferences = pane.store.preferences();
    if (example.forDisplay) {
      // A display's own file leaves the shared address untouched.
      EXPECT_EQ(preferences.perDisplayWallpaperAddresses.at(right), example.storedText);
      EXPECT_EQ(preferences.wallpaperAddress, "example.com");
    } else {
      EXPECT_EQ(preferences.wallpaperAddress, example.storedText);
    }
    // An accepted choice is exactly one store write; a refused one makes none.
    EXPECT_EQ(pane.storeChanges, example.applied ? 1 : 0);
  }
}

// A fit picker index maps to a stored name: choice 3 is centre and choice 1 is fit. A display
// without its own fit shows the shared choice.
TEST(WallpaperPaneModelTests, EachFieldsFitIsItsOwnAndDisplaysWithoutOneFollowTheShared) {
  Pane pane(stored("example.com"), {screen(left, "DELL U2720Q"), screen(right, "LG 27UK850", 1920)});
  // With nothing stored, the shared picker shows choice 0.
  EXPECT_EQ(pane.model->selectedMediaFit(std::nullopt), 0u);
  pane.model->chooseMediaFit(std::nullopt, 3);
  EXPECT_EQ(pane.store.preferences().mediaFit, "centre");
  // left has no fit of its own, so it shows the shared choice 3.
  EXPECT_EQ(pane.model->selectedMediaFit(left), 3u);
  pane.model->chooseMediaFit(right, 1);
  EXPECT_EQ(pane.store.preferences().perDisplayMediaFits, (std::map<std::string, std::string>{{right, "fit"}}));
  EXPECT_EQ(pane.model->selectedMediaFit(right), 1u);
  EXPECT_EQ(pane.model->selectedMediaFit(left), 3u);
  const int changes = pane.storeChanges;
  pane.model->chooseMediaFit(right, 1);   // already so
  // Index 9 is past the choices, so left gets no entry; neither call writes.
  pane.model->chooseMediaFit(left, 9);    // no such choice
  EXPECT_EQ(pane.storeChanges, changes);
  EXPECT_EQ(pane.store.preferences().perDisplayMediaFits.size(), 1u);
}

}  // namespace
}  // namespace orvelle
