/*
 * Checks displayTitles against lists of screens built by monitor(), comparing the whole returned
 * vector, so there must be one title per screen, in input order. Each case is one TitleCase. The
 * expected titles join the connector and the model with a middle dot. A place (left, top right,
 * middle) is added only when models repeat, and a size only when frames coincide. Numbering is the
 * fallback when nothing else tells screens apart. The case name from each TitleCase becomes the
 * gtest name through the lambda at the end.
 */
#include "Displays/DisplayTitles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelle {
namespace {

// Frames default to the origin at 1920×1080, so cases that pass no position give screens the same
// frame. Only x or y is passed to separate them.
ScreenDescription monitor(const std::string& connector, const std::string& model, double x = 0, double y = 0, double width = 1920,
                          double height = 1080) {
  ScreenDescription screen;
  screen.frame = ScreenFrame{x, y, width, height};
  screen.connectorName = connector;
  screen.localizedName = model;
  // With no connector the name falls back to the model, so monitor("", "M") gives the name "M".
  // With neither, the name is empty too.
  screen.name = connector.empty() ? model : connector;
  return screen;
}

// One parameterised case. The name is used as the gtest test name, so it must be unique and
// contain only letters, digits and underscores.
struct TitleCase {
  const char* name;
  std::vector<ScreenDescription> screens;
  std::vector<std::string> titles;
};

class DisplayTitlesTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DisplayTitlesTest, NamesEachDisplayAsAPersonTellsThemApart) {
  // Vector equality fails on a count or order mismatch as well as on a wrong title.
  EXPECT_EQ(displayTitles(GetParam().screens), GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayTitlesTest,
    ::testing::Values(
        TitleCase{"OneMonitorGetsConnectorAndModel", {monitor("DP-1", "Dell U2720Q")}, {"DP-1 \u00b7 Dell U2720Q"}},
        TitleCase{"DifferentModelsNeedNoPlace",
                  {monitor("DP-1", "Dell U2720Q"), monitor("HDMI-1", "LG HDR 4K", 1920)},
                  {"DP-1 \u00b7 Dell U2720Q", "HDMI-1 \u00b7 LG HDR 4K"}},
        TitleCase{"SwaysIdenticalHeadlessOutputsByPlace",
                  {monitor("HEADLESS-2", "headless", 1920), monitor("HEADLESS-1", "headless", 0)},
                  {"HEADLESS-2 \u00b7 right", "HEADLESS-1 \u00b7 left"}},
        TitleCase{"TwoOfAModelKeepTheModelAndTheirPlace",
                  {monitor("DP-1", "Dell U2720Q"), monitor("DP-2", "Dell U2720Q", 0, 1080)},
                  {"DP-1 \u00b7 Dell U2720Q \u00b7 top", "DP-2 \u00b7 Dell U2720Q \u00b7 bottom"}},
        TitleCase{"ThreeInARow",
                  {monitor("DP-1", "P2419H", 0), monitor("DP-2", "P2419H", 1920), monitor("DP-3", "P2419H", 3840)},
                  {"DP-1 \u00b7 P2419H \u00b7 left", "DP-2 \u00b7 P2419H \u00b7 middle", "DP-3 \u00b7 P2419H \u00b7 right"}},
        TitleCase{"AGridOfFourByCorner",
                  {monitor("A", "M", 0, 0), monitor("B", "M", 1920, 0), monitor("C", "M", 0, 1080), monitor("D", "M", 1920, 1080)},
                  {"A \u00b7 M \u00b7 top left", "B \u00b7 M \u00b7 top right", "C \u00b7 M \u00b7 bottom left",
                   "D \u00b7 M \u00b7 bottom right"}},
        TitleCase{"MirroredMonitorsBySize",
                  {monitor("DP-1", "U2720Q", 0, 0, 2560, 1440), monitor("DP-2", "U2720Q", 0, 0, 1920, 1080)},
                  {"DP-1 \u00b7 U2720Q \u00b7 2560\u00d71440", "DP-2 \u00b7 U2720Q \u00b7 1920\u00d71080"}},
        TitleCase{"X11GivesTheConnectorAsTheModel", {monitor("DP-1", "DP-1"), monitor("HDMI-1", "HDMI-1", 1920)}, {"DP-1", "HDMI-1"}},
        TitleCase{"WithoutConnectorTheModelAndPlace",
                  {monitor("", "Dell U2720Q", 0), monitor("", "Dell U2720Q", 2560)},
                  {"Dell U2720Q \u00b7 left", "Dell U2720Q \u00b7 right"}},
        TitleCase{"NothingKnownIsNumbered", {monitor("", ""), monitor("", "", 1920)}, {"Display 1", "Display 2"}},
        TitleCase{"StillAlikeIsNumbered",
                  {monitor("", "M", 0, 0), monitor("", "M", 0, 0)},
                  {"M (1)", "M (2)"}}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle
