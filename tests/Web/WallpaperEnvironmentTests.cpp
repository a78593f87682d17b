/*
 * Tests WallpaperEnvironment across its full path. make turns raw frame sizes, scale, display,
 * appearance, accent and power inputs into a record. jsonText writes that record as compact JSON
 * with a fixed key order, or as "{}" when any value cannot be encoded. fromJson reads the JSON
 * back strictly. Most tests start from the retina() record and change one field to isolate a rule.
 */
#include "Web/WallpaperEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/DisplayIdentifier.h"

namespace orvelle {
namespace {

// One fixed identifier is shared by every test, so expected JSON can quote it literally.
const DisplayIdentifier display("37D8832A-2D66-02CA-B9F7-8F30A301B230");

// Baseline record: a 1512×982 frame at scale 2 in dark mode, with no accent components, on mains
// power, with version "1.0.0".
WallpaperEnvironment retina() {
  return WallpaperEnvironment::make(1512, 982, 2, display, true, std::nullopt, false, false, std::string("1.0.0"));
}

TEST(WallpaperEnvironmentTests, RetinaExampleIsExact) {
  // The key order and the absence of whitespace are both part of the expectation, so any
  // reordering fails here.
  EXPECT_EQ(retina().jsonText(),
            "{\"screenWidth\":1512,\"screenHeight\":982,\"scaleFactor\":2,"
            "\"displayIdentifier\":\"37D8832A-2D66-02CA-B9F7-8F30A301B230\",\"darkMode\":true,\"accentColor\":\"#007AFF\","
            "\"onBattery\":false,\"lowPowerMode\":false,\"applicationVersion\":\"1.0.0\"}");
}

TEST(WallpaperEnvironmentTests, FractionsOfTheFrameAreDropped) {
  // Frame sizes are truncated, so 1440.5 becomes 1440 and 900.9 becomes 900. A missing version
  // becomes "0".
  const auto environment = WallpaperEnvironment::make(1440.5, 900.9, 1, display, false, std::nullopt, true, true, std::nullopt);
  EXPECT_EQ(environment.screenWidth, 1440);
  EXPECT_EQ(environment.screenHeight, 900);
  EXPECT_EQ(environment.applicationVersion, "0");
  EXPECT_TRUE(environment.onBattery);
  EXPECT_TRUE(environment.lowPowerMode);
  EXPECT_FALSE(environment.darkMode);
  // wholePoints truncates toward zero (-1.9 becomes -1) and maps NaN to 0. Values outside
  // std::int64_t saturate at its limits instead of overflowing.
  EXPECT_EQ(WallpaperEnvironment::wholePoints(-1.9), -1);
  EXPECT_EQ(WallpaperEnvironment::wholePoints(std::nan("")), 0);
  EXPECT_EQ(WallpaperEnvironment::wholePoints(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(WallpaperEnvironment::wholePoints(-std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::min());
}

TEST(WallpaperEnvironmentTests, AccentComponentsBecomeHexPairs) {
  struct Case {
    AccentComponents components;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{0.5, 0, 1}, "#8000FF"},          // 127.5 rounds away from zero
      {{0, 0, 0}, "#000000"},
      {{1, 1, 1}, "#FFFFFF"},
      {{0, 122.0 / 255, 1}, "#007AFF"},
      {{0.498, 0.502, 0.0039}, "#7F8001"},
      {{-0.2, 1.3, std::nan("")}, "#00FF00"},  // extended range is kept within a byte
  };
  // Each component is multiplied by 255, rounded half away from zero, clamped to 0–255 (NaN gives
  // 0) and written as two upper-case hex digits. For example, 0.498, 0.502 and 0.0039 give 126.99,
  // 128.01 and 0.9945, which become 7F, 80 and 01.
  for (const auto& example : cases) {
    EXPECT_EQ(WallpaperEnvironment::make(1, 1, 1, display, false, example.components, false, false, "1").accentColor, example.text);
  }
  // With no components, accentColorText returns the default colour directly.
  EXPECT_EQ(WallpaperEnvironment::accentColorText(std::nullopt), "#007AFF");
}

TEST(WallpaperEnvironmentTests, ScaleFactorUsesTheShortestNumber) {
  // Whole scales print without ".0". 3.0000000000000004 is a different double from 3, so it keeps
  // every digit it needs to round-trip.
  const std::vector<std::pair<double, std::string>> cases = {{2, "2"}, {1.5, "1.5"}, {1.25, "1.25"}, {0.1, "0.1"}, {1, "1"}, {3.0000000000000004, "3.0000000000000004"}};
  for (const auto& [scale, text] : cases) {
    auto environment = retina();
    environment.scaleFactor = scale;
    // Matching the neighbouring keys as well checks the number's exact text, not just a prefix.
    EXPECT_NE(environment.jsonText().find(",\"scaleFactor\":" + text + ",\"displayIdentifier\""), std::string::npos) << text;
  }
}

TEST(WallpaperEnvironmentTests, UnencodableRecordsGiveAnEmptyObject) {
  // A non-finite scale spoils the whole record, so no partial object is written.
  for (double scale : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    auto environment = retina();
    environment.scaleFactor = scale;
    EXPECT_EQ(environment.jsonText(), "{}");
  }
  auto environment = retina();
  // A byte sequence that is not valid UTF-8 also gives "{}".
  environment.applicationVersion = "1.\xFF";
  EXPECT_EQ(environment.jsonText(), "{}");
}

TEST(WallpaperEnvironmentTests, TextsAreEscapedAndNothingElseHasWhiteSpace) {
  auto environment = retina();
  // The slash is escaped as \/, the quotes as \", and the newline as \n. Spaces inside strings are
  // kept.
  environment.displayIdentifier = "a/b \"c\"";
  environment.applicationVersion = "1.0 (beta)\n";
  const auto json = environment.jsonText();
  // rfind starting at position 0 is a prefix check: the JSON starts directly with "{", with no
  // leading whitespace.
  EXPECT_EQ(json.rfind("{\"screenWidth\":", 0), 0u);
  EXPECT_NE(json.find("\"displayIdentifier\":\"a\\/b \\\"c\\\"\""), std::string::npos);
  const std::string ending = ",\"applicationVersion\":\"1.0 (beta)\\n\"}";
  // This guards the subtraction below, which would wrap around if the JSON were shorter than the
  // ending.
  ASSERT_GT(json.size(), ending.size());
  EXPECT_EQ(json.substr(json.size() - ending.size()), ending);
}

TEST(WallpaperEnvironmentTests, ReadsBackItsOwnJson) {
  auto environment = retina();
  environment.scaleFactor = 1.25;
  // A negative width, a fractional scale, an escaped slash and a two-byte UTF-8 character must all
  // survive the round trip, compared field by field through operator==.
  environment.screenWidth = -5;
  environment.displayIdentifier = "x/\xC3\xA9";
  EXPECT_EQ(WallpaperEnvironment::fromJson(environment.jsonText()), environment);
}

TEST(WallpaperEnvironmentTests, ReadingRequiresEveryMemberWithItsType) {
  const std::string valid = retina().jsonText();
  ASSERT_TRUE(WallpaperEnvironment::fromJson(valid));
  // For each key in turn, both removing it and setting it to null must make fromJson return an
  // empty result.
  for (const char* key : {"screenWidth", "screenHeight", "scaleFactor", "displayIdentifier", "darkMode", "accentColor", "onBattery",
                          "lowPowerMode", "applicationVersion"}) {
    auto document = nlohmann::json::parse(valid);
    document.erase(key);
    EXPECT_FALSE(WallpaperEnvironment::fromJson(document.dump())) << key << " missing";
    document[key] = nullptr;
    EXPECT_FALSE(WallpaperEnvironment::fromJson(document.dump())) << key << " null";
  }
  // A fractional integer field, a string scale, a numeric bool and a numeric colour are each
  // rejected.
  for (const char* bad : {R"({"screenWidth":1.5})", R"({"scaleFactor":"2"})", R"({"darkMode":1})", R"({"accentColor":0})"}) {
    auto document = nlohmann::json::parse(valid);
    document.update(nlohmann::json::parse(bad));
    EXPECT_FALSE(WallpaperEnvironment::fromJson(document.dump())) << bad;
  }
  auto document = nlohmann::json::parse(valid);
  // An integer is accepted where a double is expected, and unknown members are ignored.
  document["scaleFactor"] = 3;
  document["extra"] = true;
  const auto decoded = WallpaperEnvironment::fromJson(document.dump());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->scaleFactor, 3.0);
  // Both an empty object and a top-level array are rejected.
  EXPECT_FALSE(WallpaperEnvironment::fromJson("{}"));
  EXPECT_FALSE(WallpaperEnvironment::fromJson("[]"));
}

}  // namespace
}  // namespace orvelle
