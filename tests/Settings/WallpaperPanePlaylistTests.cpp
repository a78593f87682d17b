/*
 * Checks how the wallpaper pane handles several addresses as a playlist: multi-line shared drafts
 * stored as a list, several chosen files becoming a field's list, and the rotation and order
 * pickers. Each test builds a PlaylistPane, a model over one screen that has already loaded its
 * drafts through paneShown, and reads results back from the fake store.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Preferences/WallpaperPlaylistEntries.h"
#include "Settings/WallpaperPaneModel.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeScreenProvider.h"

namespace orvelle {
namespace {

using testing::FakePreferencesProvider;
using testing::FakeScreenProvider;

// One-screen fixture; its reload callback does nothing because these tests never reload.
struct PlaylistPane {
  PlaylistPane() {
    ScreenDescription screen;
    screen.frame = ScreenFrame{0, 0, 1920, 1080};
    screen.identifier = DisplayIdentifier("AAAAAAAA-0000-5000-8000-000000000001");
    screens.screenList = {screen};
    model = std::make_unique<WallpaperPaneModel>(store, screens, [] {});
    model->paneShown();
  }
  FakePreferencesProvider store;
  FakeScreenProvider screens;
  std::unique_ptr<WallpaperPaneModel> model;
};

TEST(WallpaperPanePlaylistTests, SeveralLinesInTheFieldAreStoredAsAListAndShownAgainAsLines) {
  PlaylistPane pane;
  EXPECT_FALSE(pane.model->showsPlaylistSection());
  // Blank lines are dropped and each line is trimmed, which leaves two entries.
  pane.model->setDraftWallpaperAddress(" https://a.example\n\nexample.org/b \n");
  EXPECT_TRUE(pane.model->showsPlaylistSection()) << "shown as soon as the field holds a list";
  ASSERT_TRUE(pane.model->canApply());
  ASSERT_TRUE(pane.model->applyDrafts());
  const auto& stored = pane.store.preferences();
  EXPECT_EQ(stored.wallpaperPlaylist, (std::vector<std::string>{"https://a.example", "example.org/b"}));
  // The first entry is also stored as the single shared address.
  EXPECT_EQ(stored.wallpaperAddress, "https://a.example");
  // The draft is rewritten as the stored entries joined by newlines, so it matches the store.
  EXPECT_EQ(pane.model->draftWallpaperAddress(), "https://a.example\nexample.org/b");
  EXPECT_FALSE(pane.model->hasUnappliedChanges());

  // A list with an entry that is no address is refused whole, with the warning.
  pane.model->setDraftWallpaperAddress("https://a.example\nftp://b.example");
  EXPECT_TRUE(pane.model->showsAddressWarning());
  EXPECT_FALSE(pane.model->applyDrafts());
  // The refused list leaves the two earlier entries stored.
  EXPECT_EQ(pane.store.preferences().wallpaperPlaylist.size(), 2u);

  // One address again: the list is gone.
  pane.model->setDraftWallpaperAddress("https://c.example");
  ASSERT_TRUE(pane.model->applyDrafts());
  // Applying a single address clears the stored list.
  EXPECT_FALSE(pane.store.preferences().hasPlaylist());
  EXPECT_FALSE(pane.model->showsPlaylistSection());
}

TEST(WallpaperPanePlaylistTests, SeveralChosenFilesBecomeTheFieldsList) {
  PlaylistPane pane;
  // Two files for a display store both as that display's list and the first as its address; the
  // field then shows them one per line.
  EXPECT_TRUE(pane.model->chooseFiles("AAAAAAAA-0000-5000-8000-000000000001", {"/p/a.webm", "/p/b.png"}));
  EXPECT_EQ(pane.store.preferences().perDisplayWallpaperPlaylists.at("AAAAAAAA-0000-5000-8000-000000000001"),
            (std::vector<std::string>{"/p/a.webm", "/p/b.png"}));
  EXPECT_EQ(pane.store.preferences().perDisplayWallpaperAddresses.at("AAAAAAAA-0000-5000-8000-000000000001"), "/p/a.webm");
  EXPECT_EQ(pane.model->draftAddress("AAAAAAAA-0000-5000-8000-000000000001"), "/p/a.webm\n/p/b.png");
  // A single file for the shared field sets the address and leaves the list empty.
  EXPECT_TRUE(pane.model->chooseFiles(std::nullopt, {"/p/c.png"}));
  EXPECT_EQ(pane.store.preferences().wallpaperAddress, "/p/c.png");
  EXPECT_TRUE(pane.store.preferences().wallpaperPlaylist.empty());
}

TEST(WallpaperPanePlaylistTests, ThePickersStoreRotationAndOrderAndShowWhatIsStored) {
  PlaylistPane pane;
  // Before any choice, the rotation picker shows choice 0 and the order picker choice 0.
  EXPECT_EQ(pane.model->selectedPlaylistRotation(), std::optional<std::size_t>(0));
  EXPECT_EQ(pane.model->selectedPlaylistOrder(), 0u);
  struct Case {
    std::size_t choice;
    const char* rotation;
    std::int64_t minutes;
  };
  // Choices 2 and 5 set intervals of 15 and 1440 minutes. Choices 1 and 0 change only the rotation
  // kind, so whatever minutes were stored stay.
  const Case cases[] = {{1, "unlock", 60}, {2, "interval", 15}, {5, "interval", 1440}, {1, "unlock", 1440}, {0, "never", 1440}};
  for (const auto& example : cases) {
    pane.model->choosePlaylistRotation(example.choice);
    EXPECT_EQ(pane.store.preferences().playlistRotation, example.rotation) << example.choice;
    EXPECT_EQ(pane.store.preferences().playlistIntervalInMinutes, example.minutes) << example.choice;
    EXPECT_EQ(pane.model->selectedPlaylistRotation(), std::optional<std::size_t>(example.choice));
  }
  // An interval of 7 minutes written elsewhere matches no choice, so the picker selects none.
  pane.store.change([](WallpaperPreferences& p) {
    p.playlistRotation = "interval";
    p.playlistIntervalInMinutes = 7;
  });
  EXPECT_FALSE(pane.model->selectedPlaylistRotation()) << "an interval that is no choice selects none";
  // Order choice 1 stores the list as shuffled.
  pane.model->choosePlaylistOrder(1);
  EXPECT_TRUE(pane.store.preferences().playlistShuffled);
  EXPECT_EQ(pane.model->selectedPlaylistOrder(), 1u);
}

}  // namespace
}  // namespace orvelle
