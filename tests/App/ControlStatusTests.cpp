/*
 * Checks the status reports built from a ControlStatus: the one-line JSON object, the
 * displays-only JSON and the two plain-text forms. Each test starts from one paused status with
 * two displays and changes only what it looks at.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "App/ControlStatus.h"

namespace orvelle {
namespace {

// The left display has an address of its own and is uncovered. The right one has an empty address
// and is covered, which the text shows as the built-in page.
ControlStatus pausedOnTwoDisplays() {
  ControlStatus status;
  status.state = "paused";
  status.reasons = {"screenLocked", "userPaused"};
  status.statusLine = "Paused \u2014 screen locked";
  ControlDisplayStatus left{"AAAAAAAA-0000-5000-8000-000000000001", "DP-1 \u00b7 Dell", "DP-1", 2560, 1440, "https://example.org/a", true, false};
  ControlDisplayStatus right{"AAAAAAAA-0000-5000-8000-000000000002", "HDMI-A-1", "HDMI-A-1", 1920, 1080, "", false, true};
  status.displays = {left, right};
  return status;
}

TEST(ControlStatusTests, TheJsonIsTheDocumentedObjectWithEveryDisplay) {
  // Both sides are parsed, so the comparison ignores key order and spacing, and only the values
  // count.
  const auto json = nlohmann::json::parse(controlStatusJson(pausedOnTwoDisplays()));
  EXPECT_EQ(json, nlohmann::json::parse(R"({
    "state": "paused", "reasons": ["screenLocked", "userPaused"], "statusLine": "Paused \u2014 screen locked",
    "interacting": false,
    "displays": [
      {"identifier": "AAAAAAAA-0000-5000-8000-000000000001", "name": "DP-1 \u00b7 Dell", "connector": "DP-1",
       "width": 2560, "height": 1440, "address": "https://example.org/a", "ownAddress": true, "covered": false},
      {"identifier": "AAAAAAAA-0000-5000-8000-000000000002", "name": "HDMI-A-1", "connector": "HDMI-A-1",
       "width": 1920, "height": 1080, "address": "", "ownAddress": false, "covered": true}],
    "energy": null})"));
  // One line, for a script reading line by line.
  EXPECT_EQ(controlStatusJson(pausedOnTwoDisplays()).find('\n'), std::string::npos);
  // The displays report is the same array the status carries under "displays".
  EXPECT_EQ(nlohmann::json::parse(controlDisplaysJson(pausedOnTwoDisplays().displays)), json["displays"]);
}

TEST(ControlStatusTests, ADisplayShowingAListSaysWhereTheListStands) {
  ControlStatus status = pausedOnTwoDisplays();
  // The fields map in order to position, count, entry and ownList, as the expected object shows.
  status.displays[1].playlist = ControlPlaylistStatus{2, 5, "/home/p/Videos/b.webm", false};
  const auto json = nlohmann::json::parse(controlStatusJson(status));
  // A display without a list has no playlist key at all, not a null one.
  EXPECT_FALSE(json["displays"][0].contains("playlist"));
  EXPECT_EQ(json["displays"][1]["playlist"],
            nlohmann::json::parse(R"({"position": 2, "count": 5, "entry": "/home/p/Videos/b.webm", "ownList": false})"));
  EXPECT_NE(controlStatusText(status).find("HDMI-A-1: built-in page (covered) (playlist 2 of 5)\n"), std::string::npos)
      << controlStatusText(status);
}

TEST(ControlStatusTests, MeasuredEnergyIsReportedAndBadTextIsReplacedNotThrown) {
  ControlStatus status = pausedOnTwoDisplays();
  status.energy = ControlEnergyStatus{12.5, 3.25, 104857600, "Low"};
  // The lone 0xff byte is not valid UTF-8. The JSON carries U+FFFD (bytes EF BF BD) in its place
  // instead of the serializer throwing.
  status.displays[0].address = "https://example.org/\xff";
  const auto json = nlohmann::json::parse(controlStatusJson(status));
  EXPECT_EQ(json["energy"], nlohmann::json::parse(R"({"processorPercent":12.5,"graphicsPercent":3.25,"memoryBytes":104857600,"impact":"Low"})"));
  EXPECT_EQ(json["displays"][0]["address"], "https://example.org/\xef\xbf\xbd");
  // The text gives whole mebibytes and one digit of each percentage.
  const std::string text = controlStatusText(status);
  // 104857600 bytes is exactly 100 MiB, and 3.25 shows as 3.2.
  EXPECT_NE(text.find("\nEnergy: processor 12.5 %, graphics 3.2 %, memory 100 MB, impact Low\n"), std::string::npos) << text;
}

TEST(ControlStatusTests, TheTextNamesTheStatusTheReasonsAndEachDisplaysPage) {
  EXPECT_EQ(controlStatusText(pausedOnTwoDisplays()),
            "Paused \u2014 screen locked\n"
            "Paused because: screenLocked userPaused\n"
            "DP-1 \u00b7 Dell: https://example.org/a (own address)\n"
            "HDMI-A-1: built-in page (covered)\n");
  // Each display line gives the connector, name and identifier, separated by tabs.
  EXPECT_EQ(controlDisplaysText(pausedOnTwoDisplays().displays),
            "DP-1\tDP-1 \u00b7 Dell\tAAAAAAAA-0000-5000-8000-000000000001\n"
            "HDMI-A-1\tHDMI-A-1\tAAAAAAAA-0000-5000-8000-000000000002\n");
}

}  // namespace
}  // namespace orvelle
