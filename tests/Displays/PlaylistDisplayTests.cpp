/*
 * Drives a WallpaperDisplayCoordinator over two fake 1920x1080 screens side by side and checks
 * which address each display shows once playlist entries arrive. The fixture builds the
 * coordinator with the built-in page and a media viewer address; each test applies preferences
 * first, then calls showPlaylistEntries, and reads each display's address and the loads and
 * crossFadeLoads of renderer 0, which serves the left display. The cases weigh the shared address,
 * own addresses and shared and own list entries against each other, route local pictures through
 * the viewer, skip reloading an unchanged entry and cross-fade only when a list moves on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Displays/WallpaperDisplayCoordinator.h"
#include "fakes/FakeAppearanceProvider.h"
#include "fakes/FakeContentRenderer.h"
#include "fakes/FakeDesktopWallpaperWindow.h"
#include "fakes/FakeDesktopWindows.h"
#include "fakes/FakeScreenProvider.h"
#include "fakes/ManualScheduler.h"

namespace orvelle {
namespace {

using namespace testing;

const DisplayIdentifier left{"11111111-2222-5333-8444-555555555555"};
const DisplayIdentifier right{"AAAAAAAA-BBBB-5CCC-8DDD-EEEEEEEEEEEE"};
const std::string builtIn = "file:///usr/share/tech.brackwell.Orvelle/BuiltInWallpaper.html";
const std::string viewer = "file:///usr/share/tech.brackwell.Orvelle/MediaViewer.html";

// The items a playlist shows reach the displays through the address rules
// and the load path a typed address takes.
class PlaylistDisplayTests : public ::testing::Test {
 protected:
  PlaylistDisplayTests() {
    // Left spans x 0..1920 and right 1920..3840, both at scale 1 and unnamed.
    screens.screenList = {ScreenDescription{{0, 0, 1920, 1080}, 1, left, ""}, ScreenDescription{{1920, 0, 1920, 1080}, 1, right, ""}};
    coordinator = std::make_unique<WallpaperDisplayCoordinator>(builtIn, screens, appearance, windows.factory(), renderers.factory(),
                                                                scheduler, &desktopWindows);
    // Local pictures in a list are shown through this viewer page, so it is set before any list
    // arrives.
    coordinator->setMediaViewerAddress(viewer);
  }

  // Dereferences the display found, so it is only called once apply has made both displays.
  [[nodiscard]] std::string shown(const DisplayIdentifier& identifier) const { return coordinator->display(identifier)->address; }

  FakeScreenProvider screens;
  FakeAppearanceProvider appearance;
  FakeDesktopWallpaperWindowFactory windows;
  FakeContentRendererFactory renderers;
  FakeDesktopWindows desktopWindows;
  ManualScheduler scheduler;
  std::unique_ptr<WallpaperDisplayCoordinator> coordinator;
};

TEST_F(PlaylistDisplayTests, ItemsTakeThePlaceOfTheAddressesTheyAreFor) {
  WallpaperPreferences preferences;
  preferences.wallpaperAddress = "https://first.example";
  coordinator->apply(preferences);
  struct Case {
    const char* name;
    std::map<std::string, std::string> ownAddresses;
    PlaylistEntries entries;
    std::string left;
    std::string right;
  };
  const Case cases[] = {
      {"no lists", {}, {}, "https://first.example", "https://first.example"},
      {"the shared list", {}, {"https://b.example", {}}, "https://b.example", "https://b.example"},
      {"an own address beats the shared list", {{right.rawValue(), "https://own.example"}}, {"https://b.example", {}},
       "https://b.example", "https://own.example"},
      {"an own list beats its address", {{right.rawValue(), "https://own.example"}},
       {"https://b.example", {{right.rawValue(), "https://c.example"}}}, "https://b.example", "https://c.example"},
      {"a picture through the viewer", {}, {"/p/a b.png", {}}, viewer + "?media=file:///p/a%2520b.png&kind=picture&fit=fill",
       viewer + "?media=file:///p/a%2520b.png&kind=picture&fit=fill"},
      {"nothing usable: the built-in page", {}, {"", {}}, builtIn, builtIn},
  };
  // One coordinator serves every case, so each case starts from the last one's displays;
  // loads.back() checks the renderer really loaded what the display reports.
  for (const auto& example : cases) {
    preferences.perDisplayWallpaperAddresses = example.ownAddresses;
    coordinator->apply(preferences);
    coordinator->showPlaylistEntries(example.entries);
    EXPECT_EQ(shown(left), example.left) << example.name;
    EXPECT_EQ(shown(right), example.right) << example.name;
    EXPECT_EQ(renderers.renderers[0]->loads.back(), example.left) << example.name;
  }
}

// The same entry given again, and apply with unchanged preferences, both leave the load count
// where it was.
TEST_F(PlaylistDisplayTests, AnItemThatStaysTheSameIsNotLoadedAgain) {
  coordinator->apply(WallpaperPreferences{});
  coordinator->showPlaylistEntries({"https://b.example", {}});
  const auto loads = renderers.renderers[0]->loads.size();
  coordinator->showPlaylistEntries({"https://b.example", {}});
  coordinator->apply(WallpaperPreferences{});
  EXPECT_EQ(renderers.renderers[0]->loads.size(), loads);
}

// Entries b then c each arrive as a cross-fade; an own address set through apply loads directly,
// so crossFadeLoads stays at 2.
TEST_F(PlaylistDisplayTests, AListMovingOnCrossFadesAndAChosenAddressDoesNot) {
  coordinator->apply(WallpaperPreferences{});
  auto& renderer = *renderers.renderers[0];
  coordinator->showPlaylistEntries({"https://b.example", {}});
  coordinator->showPlaylistEntries({"https://c.example", {}});
  EXPECT_EQ(renderer.crossFadeLoads, (std::vector<std::string>{"https://b.example", "https://c.example"}));
  WallpaperPreferences chosen;
  chosen.perDisplayWallpaperAddresses = {{left.rawValue(), "https://own.example"}};
  coordinator->apply(chosen);
  EXPECT_EQ(renderer.loads.back(), "https://own.example");
  EXPECT_EQ(renderer.crossFadeLoads.size(), 2u) << "an address the person set loads at once";
}

}  // namespace
}  // namespace orvelle
