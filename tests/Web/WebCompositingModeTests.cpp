/*
 * Checks the rule chooseWebCompositingMode and the stateful WebCompositingModeChooser. Each
 * parameter case runs one situation through the rule: the display server, whether a compositing
 * manager runs, and whether the environment disabled compositing. The chooser tests check that
 * update() returns a mode only on a first choice or a change, and std::nullopt otherwise. They
 * also check that each such return logs one message.
 */
#include "Web/WebCompositingMode.h"

#include <gtest/gtest.h>

#include "fakes/CapturingLogSink.h"

namespace orvelle {
namespace {

struct ModeCase {
  const char* name;
  CompositingSituation situation;
  WebCompositingMode expected;
};

// Lets gtest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const ModeCase& modeCase, std::ostream* out) { *out << modeCase.name; }

class WebCompositingModeRuleTests : public ::testing::TestWithParam<ModeCase> {};

TEST_P(WebCompositingModeRuleTests, ChoosesTheMode) {
  const auto choice = chooseWebCompositingMode(GetParam().situation);
  EXPECT_EQ(choice.mode, GetParam().expected);
  // Every situation must come with a reason as well as a mode.
  EXPECT_FALSE(choice.reason.empty());
}

// The last argument names each generated test after its case, so every name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Situations, WebCompositingModeRuleTests,
    ::testing::Values(
        // Openbox, fluxbox, i3, LXQt: a closed window leaves a hole only the page's window can fill.
        ModeCase{"X11WithoutCompositingManager", {DisplayServer::x11, false, false}, WebCompositingMode::off},
        ModeCase{"X11WithCompositingManager", {DisplayServer::x11, true, false}, WebCompositingMode::on},
        // Every Wayland compositor composites, whatever GDK says about managers.
        ModeCase{"Wayland", {DisplayServer::wayland, false, false}, WebCompositingMode::on},
        ModeCase{"WaylandReportedComposited", {DisplayServer::wayland, true, false}, WebCompositingMode::on},
        ModeCase{"OtherBackendKeepsTheEngineDefault", {DisplayServer::other, false, false}, WebCompositingMode::on},
        // The person turned it off for the engine: never claim it is on.
        ModeCase{"DisabledByEnvironmentOnX11WithManager", {DisplayServer::x11, true, true}, WebCompositingMode::off},
        ModeCase{"DisabledByEnvironmentOnWayland", {DisplayServer::wayland, false, true}, WebCompositingMode::off}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(WebCompositingModeChooserTests, SaysOnceWhenChosenAndOnceForEachChange) {
  testing::CapturingLogSink log;
  WebCompositingModeChooser chooser;
  const CompositingSituation bare{DisplayServer::x11, false, false};
  const CompositingSituation composited{DisplayServer::x11, true, false};

  // The first update returns its mode even though nothing was chosen before, and its message lacks
  // "changed to".
  EXPECT_EQ(chooser.update(bare), WebCompositingMode::off);
  EXPECT_EQ(chooser.mode(), WebCompositingMode::off);
  // The same situation again, reported twice by the display: nothing to do.
  EXPECT_EQ(chooser.update(bare), std::nullopt);
  EXPECT_EQ(chooser.update(composited), WebCompositingMode::on);
  EXPECT_EQ(chooser.update(composited), std::nullopt);
  EXPECT_EQ(chooser.update(bare), WebCompositingMode::off);

  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{
                "web compositing mode off: no compositing manager runs, so the page repaints what closing windows uncover",
                "web compositing mode changed to on: a compositing manager runs",
                "web compositing mode changed to off: no compositing manager runs, so the page repaints what closing windows uncover"}));
  // Every message, whether a first choice or a change, must be filed under the webrendering
  // category.
  for (const auto& record : log.records) EXPECT_EQ(record.category, LogCategory::webrendering);
}

TEST(WebCompositingModeChooserTests, AFirstChoiceOfOnIsSaidToo) {
  testing::CapturingLogSink log;
  WebCompositingModeChooser chooser;
  // Before any update the chooser reports on, yet the first update to on still returns it and is
  // logged.
  EXPECT_EQ(chooser.mode(), WebCompositingMode::on);
  EXPECT_EQ(chooser.update({DisplayServer::wayland, false, false}), WebCompositingMode::on);
  // Another reason for the same mode is no change.
  EXPECT_EQ(chooser.update({DisplayServer::x11, true, false}), std::nullopt);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"web compositing mode on: the Wayland compositor composites every window"});
}

}  // namespace
}  // namespace orvelle
