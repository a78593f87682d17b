/*
 * Tests how the wallpaper window is stacked on X11 desktops, how a keeper holds that stacking as
 * the desktop changes, and how Wayland compositors are told apart and given layer-shell layers.
 * Each stack lists windows bottom first. The choice table feeds choosePlacement with DesktopFacts
 * built from the helper windows below, and the check table gives checkPlacement a choice and a
 * stack. The keeper tests drive a fake DesktopStacking with a manual scheduler, so time moves only
 * when advance is called, and read what the keeper logged.
 */
#include "Displays/DesktopPlacement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "Displays/DesktopPlacementKeeper.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"

namespace orvelle {
namespace {

// A viewable desktop-type window of another program; transparent ones are the icon layers the
// wallpaper may sit under, while opaque ones are what it must stay above.
StackedWindow desktopWindow(const std::string& program, bool transparent = false) {
  StackedWindow window;
  window.program = program;
  window.desktopType = true;
  window.transparent = transparent;
  return window;
}
// A plain window of another program, neither desktop-type nor ours; the checks treat a viewable
// one above the wallpaper as covering it.
StackedWindow application(const std::string& program = "editor") {
  StackedWindow window;
  window.program = program;
  return window;
}
// Our own wallpaper window; interactive lets it sit above transparent icons and still count as in
// place.
StackedWindow wallpaper(bool interactive = false) {
  StackedWindow window;
  window.program = "orvelle";
  window.ours = true;
  window.interactive = interactive;
  return window;
}
// Takes a copy and clears only viewable; both the choice and the check tables skip such windows,
// while the other helpers leave viewable at the value the cases treat as shown.
StackedWindow hidden(StackedWindow window) {
  window.viewable = false;
  return window;
}

using P = DesktopPlacement;
using M = RestackMethod;

// windowManager nullopt means no window manager was found, while an empty name means one runs
// under an unknown name; the table expects different choices for the two.
struct ChoiceCase {
  const char* name;
  std::optional<std::string> windowManager;
  bool restackSupported;
  std::vector<StackedWindow> stack;
  PlacementChoice expected;
};

// Lets gtest name a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const ChoiceCase& example, std::ostream* out) { *out << example.name; }

class PlacementChoiceTests : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PlacementChoiceTests, FollowsTheDesktopsFacts) {
  const auto& example = GetParam();
  // Facts are the window manager's name, whether it honours restack requests, and the stack,
  // bottom first.
  const DesktopFacts facts{example.windowManager, example.restackSupported, example.stack};
  // describePlacement turns the actual choice into text so a failure shows which placement came
  // out.
  EXPECT_EQ(choosePlacement(facts), example.expected) << describePlacement(choosePlacement(facts));
}

// The rules the table pins: a topmost viewable transparent desktop window, or none at all, puts
// the wallpaper below icons by lowering; with restack support an opaque one puts it above that
// window by restack requests, and the topmost opaque one names the program; without restack
// support xfwm4 gets a remap, other managers an unmanaged window; tiling names (in any case) and
// no window manager always get an unmanaged window.
INSTANTIATE_TEST_SUITE_P(
    Desktop, PlacementChoiceTests,
    ::testing::Values(
        ChoiceCase{"GnomeWithTransparentIconWindow", "GNOME Shell", true,
                   {wallpaper(), desktopWindow("gjs", true), application()},
                   {P::belowIcons, M::lower, "gjs"}},
        ChoiceCase{"MutterWithoutDesktopWindow", "Mutter (Muffin)", true, {wallpaper(), application()},
                   {P::belowIcons, M::lower, ""}},
        // Without restack requests only a remap lifts a managed window; xfwm4
        // keeps it above xfdesktop's window.
        ChoiceCase{"XfceWithoutRestackRequests", "Xfwm4", false, {desktopWindow("xfdesktop"), wallpaper(), application()},
                   {P::aboveDesktopWindow, M::remap, "xfdesktop"}},
        // marco lifts caja's window again on its own remaps: an unmanaged
        // window stays where it is put.
        ChoiceCase{"MateWithCaja", "Metacity (Marco)", false, {desktopWindow("caja"), wallpaper(), application()},
                   {P::bottomOverrideRedirect, M::direct, "caja"}},
        ChoiceCase{"NoRestackRequestsUnderTransparentIcons", "Metacity (Marco)", false,
                   {wallpaper(), desktopWindow("nemo-desktop", true)}, {P::belowIcons, M::lower, "nemo-desktop"}},
        ChoiceCase{"NoRestackRequestsNoDesktopWindow", "Metacity (Marco)", false, {wallpaper(), application()},
                   {P::belowIcons, M::lower, ""}},
        ChoiceCase{"OpenboxWithPcmanfm", "Openbox", true, {wallpaper(), desktopWindow("pcmanfm")},
                   {P::aboveDesktopWindow, M::restackRequest, "pcmanfm"}},
        ChoiceCase{"PlasmaOnX11", "KWin", true, {desktopWindow("plasmashell"), wallpaper()},
                   {P::aboveDesktopWindow, M::restackRequest, "plasmashell"}},
        ChoiceCase{"OpaqueWinsOverTransparent", "Openbox", true,
                   {desktopWindow("pcmanfm"), desktopWindow("gjs", true)},
                   {P::aboveDesktopWindow, M::restackRequest, "pcmanfm"}},
        ChoiceCase{"TopmostOpaqueDesktopWindowNamesTheProgram", "Openbox", true,
                   {desktopWindow("xfdesktop"), desktopWindow("pcmanfm")},
                   {P::aboveDesktopWindow, M::restackRequest, "pcmanfm"}},
        ChoiceCase{"UnmappedDesktopWindowDoesNotCount", "Openbox", true, {hidden(desktopWindow("pcmanfm")), wallpaper()},
                   {P::belowIcons, M::lower, ""}},
        ChoiceCase{"OurOwnDesktopWindowDoesNotCount", "Openbox", true, {[] {
                                                                           // A wallpaper also flagged desktop-type: windows
                                                                           // marked ours never count as the desktop window,
                                                                           // whatever their type.
                                                                           auto w = wallpaper();
                                                                           w.desktopType = true;
                                                                           return w;
                                                                         }()},
                   {P::belowIcons, M::lower, ""}},
        ChoiceCase{"I3", "i3", true, {application(), wallpaper()}, {P::bottomOverrideRedirect, M::direct, ""}},
        ChoiceCase{"FluxboxWithPcmanfm", "Fluxbox", false, {desktopWindow("pcmanfm"), wallpaper()},
                   {P::bottomOverrideRedirect, M::direct, "pcmanfm"}},
        ChoiceCase{"TilerNameInAnyCase", "BSPWM", true, {}, {P::bottomOverrideRedirect, M::direct, ""}},
        ChoiceCase{"NoWindowManager", std::nullopt, false, {wallpaper()}, {P::bottomOverrideRedirect, M::direct, ""}},
        ChoiceCase{"UnnamedWindowManagerStacks", "", true, {wallpaper()}, {P::belowIcons, M::lower, ""}}));

// One stacking check: the placement in force, the stack bottom first, and the verdict expected.
struct CheckCase {
  const char* name;
  PlacementChoice choice;
  std::vector<StackedWindow> stack;
  PlacementCheck expected;
};

void PrintTo(const CheckCase& example, std::ostream* out) { *out << example.name; }

class PlacementCheckTests : public ::testing::TestWithParam<CheckCase> {};

// checkPlacement reports whether any viewable wallpaper window sits outside the slot the choice
// asks for and, when a desktop window lies over it, which program owns that window.
TEST_P(PlacementCheckTests, FindsWindowsOutOfTheirSlot) {
  const auto& example = GetParam();
  EXPECT_EQ(checkPlacement(example.choice, example.stack), example.expected);
}

// Shared choices: below the gjs icon layer, above xfdesktop by restack requests, unmanaged over
// caja's window, and unmanaged with no desktop window.
const PlacementChoice underIcons{P::belowIcons, M::lower, "gjs"};
const PlacementChoice aboveXfdesktop{P::aboveDesktopWindow, M::restackRequest, "xfdesktop"};
const PlacementChoice unmanagedAboveCaja{P::bottomOverrideRedirect, M::direct, "caja"};
const PlacementChoice unmanaged{P::bottomOverrideRedirect, M::direct, ""};
// A default-constructed check is the in-place verdict.
const PlacementCheck inPlace{};
// Misplaced with an empty program: something is wrong, but no desktop window is to blame, such as
// an application under an unmanaged wallpaper.
const PlacementCheck misplaced{PlacementState::misplaced, ""};
// Misplaced and naming the program whose desktop window covers the wallpaper.
PlacementCheck coveredBy(const std::string& program) { return {PlacementState::misplaced, program}; }

// Below icons, the wallpaper must be under the transparent window unless interactive, where above
// it is also fine. Above a desktop window, every viewable wallpaper must be over it, so one
// covered second screen is enough to fail. Hidden wallpapers are skipped and hidden desktop
// windows above do no harm. Unmanaged, a viewable application under it is misplaced, and windows
// beneath caja's window are left out.
INSTANTIATE_TEST_SUITE_P(
    Stack, PlacementCheckTests,
    ::testing::Values(
        CheckCase{"UnderTransparentIcons", underIcons, {wallpaper(), desktopWindow("gjs", true), application()}, inPlace},
        CheckCase{"AboveTransparentIcons", underIcons, {desktopWindow("gjs", true), wallpaper(), application()}, misplaced},
        CheckCase{"InteractiveAboveIcons", underIcons, {desktopWindow("gjs", true), wallpaper(true)}, inPlace},
        CheckCase{"InteractiveStillUnderIcons", underIcons, {wallpaper(true), desktopWindow("gjs", true)}, coveredBy("gjs")},
        CheckCase{"AboveOpaqueDesktop", aboveXfdesktop, {desktopWindow("xfdesktop"), wallpaper(), application()}, inPlace},
        CheckCase{"InteractiveAboveOpaqueDesktop", aboveXfdesktop, {desktopWindow("xfdesktop"), wallpaper(true)}, inPlace},
        CheckCase{"DesktopRaisedOverUs", aboveXfdesktop, {wallpaper(), desktopWindow("xfdesktop"), application()},
                  coveredBy("xfdesktop")},
        CheckCase{"SecondScreenCovered", aboveXfdesktop,
                  {desktopWindow("xfdesktop"), wallpaper(), desktopWindow("xfdesktop"), wallpaper()}, coveredBy("xfdesktop")},
        CheckCase{"HiddenWallpaperIsNotChecked", aboveXfdesktop, {hidden(wallpaper()), desktopWindow("xfdesktop")}, inPlace},
        CheckCase{"UnmappedDesktopAboveIsHarmless", aboveXfdesktop,
                  {desktopWindow("xfdesktop"), wallpaper(), hidden(desktopWindow("xfdesktop"))}, inPlace},
        CheckCase{"UnmanagedAtTheBottom", unmanaged, {wallpaper(), application(), application("bar")}, inPlace},
        CheckCase{"UnmanagedAboveADesktopWindow", unmanaged, {desktopWindow("pcmanfm"), wallpaper(), application()}, inPlace},
        CheckCase{"UnmanagedOverAnApplication", unmanaged, {application(), wallpaper()}, misplaced},
        CheckCase{"UnmanagedOverAHiddenApplication", unmanaged, {hidden(application()), wallpaper()}, inPlace},
        CheckCase{"UnmanagedUnderADesktopWindow", unmanaged, {wallpaper(), desktopWindow("pcmanfm")}, coveredBy("pcmanfm")},
        CheckCase{"NoWallpaperWindows", aboveXfdesktop, {desktopWindow("xfdesktop")}, inPlace},
        CheckCase{"UnmanagedDirectlyAboveCaja", unmanagedAboveCaja, {desktopWindow("caja"), wallpaper(), application()},
                  inPlace},
        CheckCase{"WindowsUnderCajasWindowAreHidden", unmanagedAboveCaja,
                  {application("marco"), desktopWindow("caja"), wallpaper(), application()}, inPlace},
        CheckCase{"UnmanagedOverAnApplicationAboveCaja", unmanagedAboveCaja,
                  {desktopWindow("caja"), application(), wallpaper()}, misplaced},
        CheckCase{"CajaLiftedOverTheUnmanagedWindow", unmanagedAboveCaja, {wallpaper(), desktopWindow("caja"), application()},
                  coveredBy("caja")}));

// Only KWin, in either case, answers false; an unknown name and no window manager both answer
// true.
TEST(TransparentDesktopWindowTests, ShowWhatLiesBelowExceptUnderKWin) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {"KWin", false}, {"kwin", false}, {"GNOME Shell", true}, {"Openbox", true}, {"", true}, {std::nullopt, true}};
  for (const auto& [windowManager, showsBelow] : cases) {
    EXPECT_EQ(showsBelowTransparentDesktopWindows(windowManager), showsBelow) << windowManager.value_or("(none)");
  }
}

// A desktop the test rearranges, recording what the keeper asks of it.
class FakeDesktopStacking final : public DesktopStacking {
 public:
  // What readFacts hands the keeper; tests rewrite it to move windows.
  DesktopFacts facts;
  // Every choice passed to applyPlacement, in order.
  std::vector<PlacementChoice> applied;
  // Every restack method tried, in order; tests count attempts and check the sequence of methods
  // here.
  std::vector<RestackMethod> restacks;
  // What a restack does to the stack; by default it works.
  std::function<void()> onRestack = [this] { facts.stack = placed; };
  // The stack a successful placement or restack leaves behind.
  std::vector<StackedWindow> placed;

  // Returns a copy, so the keeper never sees later edits to facts until it reads again.
  DesktopFacts readFacts() override { return facts; }
  // Applying always succeeds in this fake: the stack jumps straight to placed.
  void applyPlacement(const PlacementChoice& choice) override {
    applied.push_back(choice);
    facts.stack = placed;
  }
  // The method is recorded before the hook runs, so a hook can read restacks.back() to act on one
  // method only; a null hook leaves the stack untouched, like a window manager that ignores the
  // request.
  void restack(const PlacementChoice&, RestackMethod method) override {
    restacks.push_back(method);
    if (onRestack) onRestack();
  }
};

// The default desktop is Marco without restack requests, with the wallpaper below xfdesktop's
// window until a placement or restack puts it above.
class DesktopPlacementKeeperTests : public ::testing::Test {
 protected:
  // The facts give an opaque desktop window and no restack support, so the keeper should choose an
  // unmanaged window directly above xfdesktop's window.
  void SetUp() override {
    desktop.facts = {"Metacity (Marco)", false, {wallpaper(), desktopWindow("xfdesktop")}};
    desktop.placed = {desktopWindow("xfdesktop"), wallpaper()};
  }
  testing::CapturingLogSink log;
  testing::ManualScheduler scheduler;
  FakeDesktopStacking desktop;
  // Members are built in declaration order, so desktop and scheduler exist before the keeper that
  // holds them.
  DesktopPlacementKeeper keeper{desktop, scheduler};
};

// A repeated event with unchanged facts applies nothing new and logs nothing more: one apply, one
// info line, and no restack because applying already leaves the stack in place.
TEST_F(DesktopPlacementKeeperTests, SaysOnceWhatItFoundAndChose) {
  keeper.desktopChanged();
  keeper.desktopChanged();
  scheduler.advance(std::chrono::seconds(5));
  ASSERT_EQ(desktop.applied.size(), 1u);
  EXPECT_EQ(desktop.applied[0], (PlacementChoice{P::bottomOverrideRedirect, M::direct, "xfdesktop"}));
  EXPECT_EQ(log.count("desktop found: window manager Metacity (Marco), desktop window of xfdesktop; wallpaper placed as an "
                      "unmanaged window directly above the desktop window of xfdesktop"),
            1)
      << ::testing::PrintToString(log.messages());
  EXPECT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].level, LogLevel::info);
  EXPECT_TRUE(desktop.restacks.empty());
}

// Each round the desktop window rises over the wallpaper again; the keeper must restack at once
// inside desktopChanged, since the stack already equals placed when it returns. Twenty rounds give
// twenty direct restacks, no new apply, and only info lines.
TEST_F(DesktopPlacementKeeperTests, PutsTheWallpaperBackWhenTheDesktopRisesAgain) {
  keeper.desktopChanged();
  for (int click = 0; click < 20; ++click) {
    desktop.facts.stack = {wallpaper(), desktopWindow("xfdesktop")};
    keeper.desktopChanged();
    EXPECT_EQ(desktop.facts.stack, desktop.placed);
    scheduler.advance(std::chrono::seconds(11));
  }
  EXPECT_EQ(desktop.restacks, std::vector<RestackMethod>(20, M::direct));
  EXPECT_EQ(desktop.applied.size(), 1u);
  for (const auto& record : log.records) EXPECT_EQ(record.level, LogLevel::info) << record.message;
}

// A changed window manager triggers a fresh apply and log line. A gap shorter than
// windowManagerGrace moves nothing, while one lasting the full grace re-places the wallpaper as an
// unmanaged window.
TEST_F(DesktopPlacementKeeperTests, ANewWindowManagerIsReportedAndPlacedFor) {
  keeper.desktopChanged();
  desktop.facts.windowManager = "Openbox";
  desktop.facts.restackSupported = true;
  keeper.desktopChanged();
  ASSERT_EQ(desktop.applied.size(), 2u);
  EXPECT_EQ(desktop.applied[1], (PlacementChoice{P::aboveDesktopWindow, M::restackRequest, "xfdesktop"}));
  EXPECT_TRUE(log.contains("desktop found: window manager Openbox, desktop window of xfdesktop; wallpaper placed above "
                           "the desktop window of xfdesktop (held by restack requests)"))
      << ::testing::PrintToString(log.messages());
  // Replacing itself leaves a moment without a window manager: nothing moves.
  desktop.facts.windowManager = std::nullopt;
  keeper.desktopChanged();
  // Half the grace passes, then the manager returns; a further full grace still brings no apply
  // and no log line, so the pending switch was dropped.
  scheduler.advance(DesktopPlacementKeeper::windowManagerGrace / 2);
  desktop.facts.windowManager = "Openbox";
  keeper.desktopChanged();
  scheduler.advance(DesktopPlacementKeeper::windowManagerGrace);
  EXPECT_EQ(desktop.applied.size(), 2u);
  EXPECT_EQ(log.records.size(), 2u) << ::testing::PrintToString(log.messages());

  // Gone for good: the wallpaper leaves the managed windows.
  desktop.facts.windowManager = std::nullopt;
  // Right after the manager goes, nothing is applied yet; the switch waits for the grace.
  keeper.desktopChanged();
  EXPECT_EQ(desktop.applied.size(), 2u);
  scheduler.advance(DesktopPlacementKeeper::windowManagerGrace);
  ASSERT_EQ(desktop.applied.size(), 3u);
  EXPECT_EQ(desktop.applied[2], (PlacementChoice{P::bottomOverrideRedirect, M::direct, "xfdesktop"}));
  EXPECT_TRUE(log.contains("desktop found: window manager none, desktop window of xfdesktop; wallpaper placed as an "
                           "unmanaged window directly above the desktop window of xfdesktop"))
      << ::testing::PrintToString(log.messages());
}

// With every restack ignored, the keeper stops after attemptsPerWindow tries and logs one error
// naming the covering program.
TEST_F(DesktopPlacementKeeperTests, NamesTheProgramThatCoversItWhenRestackingFails) {
  desktop.onRestack = nullptr;  // the window manager ignores every attempt
  keeper.desktopChanged();
  desktop.facts.stack = {wallpaper(), desktopWindow("xfdesktop")};
  keeper.desktopChanged();
  scheduler.advance(std::chrono::seconds(5));
  EXPECT_EQ(static_cast<int>(desktop.restacks.size()), DesktopPlacementKeeper::attemptsPerWindow);
  const std::string warning = "the wallpaper cannot be seen: the desktop window of xfdesktop covers it and cannot be "
                              "stacked under it";
  EXPECT_EQ(log.count(warning), 1) << ::testing::PrintToString(log.messages());
  EXPECT_EQ(log.records.back().level, LogLevel::error);

  // Events keep coming: no more attempts and no repeat until the window is over.
  keeper.desktopChanged();
  keeper.desktopChanged();
  EXPECT_EQ(static_cast<int>(desktop.restacks.size()), DesktopPlacementKeeper::attemptsPerWindow);
  scheduler.advance(std::chrono::seconds(6));
  EXPECT_GT(static_cast<int>(desktop.restacks.size()), DesktopPlacementKeeper::attemptsPerWindow);
  EXPECT_EQ(log.count(warning), 1);

  // Once it works again, it says so.
  desktop.facts.stack = desktop.placed;
  // Once the stack matches the placement again, an info line says the wallpaper is back.
  keeper.desktopChanged();
  EXPECT_TRUE(log.contains("wallpaper back in place as an unmanaged window directly above the desktop window of "
                           "xfdesktop"))
      << ::testing::PrintToString(log.messages());
}

// Openbox takes restack requests, but this hook fixes the stack only on a remap, so the keeper
// must give up on requests and remap.
TEST_F(DesktopPlacementKeeperTests, FallsBackToRemappingWhenRestackRequestsAreIgnored) {
  desktop.facts.windowManager = "Openbox";
  desktop.facts.restackSupported = true;
  desktop.onRestack = [this] {
    if (desktop.restacks.back() == M::remap) desktop.facts.stack = desktop.placed;
  };
  keeper.desktopChanged();
  desktop.facts.stack = {wallpaper(), desktopWindow("xfdesktop")};
  keeper.desktopChanged();
  scheduler.advance(std::chrono::seconds(5));
  // One ignored request is enough: each one more leaves the desktop window
  // over the wallpaper for another verification delay.
  EXPECT_EQ(desktop.restacks, (std::vector<RestackMethod>{M::restackRequest, M::remap}));
  for (const auto& record : log.records) EXPECT_EQ(record.level, LogLevel::info) << record.message;
}

// The first covering is fixed at once, with one info line naming the desktop window and the
// placement restored.
TEST_F(DesktopPlacementKeeperTests, SaysWhichDesktopWindowCoveredTheWallpaper) {
  keeper.desktopChanged();
  desktop.facts.stack = {wallpaper(), desktopWindow("xfdesktop")};
  keeper.desktopChanged();
  ASSERT_EQ(desktop.restacks.size(), 1u);
  EXPECT_EQ(log.count("the desktop window of xfdesktop covers the wallpaper; putting it back as an unmanaged window "
                      "directly above the desktop window of xfdesktop"),
            1)
      << ::testing::PrintToString(log.messages());
  EXPECT_EQ(log.records.back().level, LogLevel::info);
}

// The hook ignores restacks and no further event comes, yet advancing by verificationDelay alone
// makes the keeper look again and retry.
TEST_F(DesktopPlacementKeeperTests, ChecksAgainAfterARestackEvenIfTheDesktopStaysSilent) {
  desktop.onRestack = nullptr;
  keeper.desktopChanged();
  desktop.facts.stack = {wallpaper(), desktopWindow("xfdesktop")};
  keeper.desktopChanged();
  EXPECT_EQ(desktop.restacks.size(), 1u);
  scheduler.advance(DesktopPlacementKeeper::verificationDelay);
  EXPECT_EQ(desktop.restacks.size(), 2u);
}

// Wayland: which compositor runs, from what it announces and the session's variables.
struct CompositorCase {
  const char* name;
  WaylandFacts facts;
  WaylandCompositor expected;
};

void PrintTo(const CompositorCase& example, std::ostream* out) { *out << example.name; }

class WaylandCompositorTests : public ::testing::TestWithParam<CompositorCase> {};

// The globals decide first: KWin's globals win over a sway socket and sway's over KDE variables;
// the session variables count only when the globals settle nothing.
TEST_P(WaylandCompositorTests, IsToldFromItsGlobalsFirst) {
  EXPECT_EQ(identifyWaylandCompositor(GetParam().facts), GetParam().expected);
}

// As KWin 5.27 and sway 1.7 announce them (trimmed). Both offer KDE's idle
// and server decoration protocols.
const std::vector<std::string> kwinGlobals = {"wl_compositor",       "zwlr_layer_shell_v1",  "zwlr_data_control_manager_v1",
                                              "org_kde_kwin_idle",   "org_kde_plasma_shell", "org_kde_kwin_server_decoration_manager",
                                              "kde_output_device_v2"};
// Shares the KDE idle and decoration globals with kwinGlobals, so those cannot tell the two apart.
const std::vector<std::string> swayGlobals = {"wl_compositor",     "zwlr_layer_shell_v1",       "zwlr_screencopy_manager_v1",
                                              "org_kde_kwin_idle", "zwlr_output_manager_v1",    "zwlr_data_control_manager_v1",
                                              "org_kde_kwin_server_decoration_manager"};
// A list with no Plasma shell global must still be taken for KWin.
const std::vector<std::string> kwinWithoutPlasmaGlobals = {"wl_compositor", "zwlr_layer_shell_v1", "org_kde_kwin_dpms_manager"};
// Globals many compositors offer; they alone give other, and with KDE as desktop name give KWin.
const std::vector<std::string> plainGlobals = {"wl_compositor", "xdg_wm_base", "zwlr_layer_shell_v1",
                                               "zwlr_data_control_manager_v1"};

// The session fallbacks pinned here: KDE anywhere in a colon-separated desktop list,
// KDE_SESSION_VERSION, sway's socket, or a wlroots desktop name in any case, but only as a whole
// name.
INSTANTIATE_TEST_SUITE_P(
    Sessions, WaylandCompositorTests,
    ::testing::Values(CompositorCase{"KWin by its globals", {"", false, false, kwinGlobals}, WaylandCompositor::kwin},
                      CompositorCase{"KWin in a session that says sway", {"sway", false, true, kwinGlobals}, WaylandCompositor::kwin},
                      CompositorCase{"KWin by its power management alone", {"", false, false, kwinWithoutPlasmaGlobals},
                                     WaylandCompositor::kwin},
                      CompositorCase{"sway by its globals", {"", false, false, swayGlobals}, WaylandCompositor::wlroots},
                      CompositorCase{"sway in a session left with KDE's variables", {"KDE", true, false, swayGlobals},
                                     WaylandCompositor::wlroots},
                      CompositorCase{"Plasma's session variables alone", {"KDE", false, false, plainGlobals}, WaylandCompositor::kwin},
                      CompositorCase{"KDE_SESSION_VERSION alone", {"", true, false, {}}, WaylandCompositor::kwin},
                      CompositorCase{"KDE among several desktops", {"ubuntu:KDE", false, false, {}}, WaylandCompositor::kwin},
                      CompositorCase{"sway's socket alone", {"", false, true, {}}, WaylandCompositor::wlroots},
                      CompositorCase{"a wlroots desktop by name, any case", {"Hyprland", false, false, {}}, WaylandCompositor::wlroots},
                      CompositorCase{"a name that only contains one", {"swayfx-like", false, false, {}}, WaylandCompositor::other},
                      CompositorCase{"data control alone is no wlroots", {"", false, false, plainGlobals}, WaylandCompositor::other},
                      CompositorCase{"nothing known", {}, WaylandCompositor::other}),
    [](const ::testing::TestParamInfo<CompositorCase>& info) {
      // gtest names may hold only letters, digits and underscores, so each other character becomes
      // '_'; the unsigned char cast keeps isalnum defined for bytes above 127.
      std::string name;
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

struct LayerCase {
  const char* name;
  WaylandCompositor compositor;
  // The layer shell version the compositor offers.
  unsigned version;
  LayerPlacement expected;
};

void PrintTo(const LayerCase& example, std::ostream* out) { *out << example.name; }

class LayerPlacementTests : public ::testing::TestWithParam<LayerCase> {};

// A placement holds the layer used normally, the layer used while interacting, and the keyboard
// mode.
TEST_P(LayerPlacementTests, KeepsTheWallpaperAboveTheDesktopsOwnBackgroundAndBelowTheWindows) {
  const auto& example = GetParam();
  EXPECT_EQ(chooseLayerPlacement(example.compositor, example.version), example.expected)
      << describeLayerPlacement(example.compositor, chooseLayerPlacement(example.compositor, example.version));
}

using L = ShellLayer;
using K = LayerKeyboard;

// From version 4 the keyboard is on demand and below it exclusive; KWin and wlroots stay on the
// bottom layer, while other compositors use background and move to bottom while interacting.
INSTANTIATE_TEST_SUITE_P(
    Compositors, LayerPlacementTests,
    ::testing::Values(
        // KWin's background layer is plasmashell's desktop layer; Debian 12's KWin offers version 3.
        LayerCase{"KWin", WaylandCompositor::kwin, 3, {L::bottom, L::bottom, K::exclusive}},
        LayerCase{"KWin with on-demand keyboard", WaylandCompositor::kwin, 4, {L::bottom, L::bottom, K::onDemand}},
        // swaybg shares the background layer and is drawn over a surface mapped before it.
        LayerCase{"sway", WaylandCompositor::wlroots, 4, {L::bottom, L::bottom, K::onDemand}},
        LayerCase{"an older wlroots", WaylandCompositor::wlroots, 3, {L::bottom, L::bottom, K::exclusive}},
        LayerCase{"another compositor", WaylandCompositor::other, 4, {L::background, L::bottom, K::onDemand}},
        LayerCase{"another compositor with version 2", WaylandCompositor::other, 2, {L::background, L::bottom, K::exclusive}}),
    [](const ::testing::TestParamInfo<LayerCase>& info) {
      // Same name cleanup as for the compositor cases.
      std::string name;
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// The text names the compositor, then where the wallpaper goes normally and while interacting, and
// the keyboard mode with its reason.
TEST(LayerPlacementDescriptionTests, SaysWhereAndWhy) {
  EXPECT_EQ(describeLayerPlacement(WaylandCompositor::kwin, chooseLayerPlacement(WaylandCompositor::kwin, 3)),
            "KWin; the bottom layer, also while interacting (keyboard exclusive: this layer shell has no on-demand keyboard)");
  EXPECT_EQ(describeLayerPlacement(WaylandCompositor::other, chooseLayerPlacement(WaylandCompositor::other, 4)),
            "a compositor with layer shell; the background layer, the bottom layer while interacting (keyboard on demand)");
}

}  // namespace
}  // namespace orvelle
