/*
 * Checks the text of the scripts and strings built for the page. bridgeScript pastes environment
 * JSON into the bridge object without parsing it. eventDeliveryScript writes one guarded call that
 * passes an event name and a payload expression. wallpaperUserAgent swaps the engine's version
 * pair for the fixed suffix.
 */
#include "Web/PageScripts.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Foundation/DisplayIdentifier.h"
#include "Web/WallpaperEnvironment.h"

namespace orvelle {
namespace {

// What the scripts do is shown in Linux/PageScriptsBehaviourTests.cpp, in a
// JavaScript context; here, only how the environment is embedded.
TEST(PageScriptsTests, TheEnvironmentIsEmbeddedVerbatimAsAnObjectLiteral) {
  // The JSON is not parsed, so any text given here would appear unchanged. The find below also
  // pins the four-space indent and the isPaused member that follows.
  const std::string json = R"({"screenWidth":1512,"applicationVersion":"1.0"})";
  const std::string script = bridgeScript(json);
  EXPECT_NE(script.find("    environment: " + json + ",\n    isPaused: false,"), std::string::npos);
  // The script must not end with a newline.
  EXPECT_NE(script.back(), '\n');
}

TEST(PageScriptsTests, FailedEnvironmentEmbedsAnEmptyObject) {
  WallpaperEnvironment environment;
  // A NaN scale makes jsonText return "{}". The bridge still gets a well-formed object, and
  // isPaused still follows it.
  environment.scaleFactor = std::numeric_limits<double>::quiet_NaN();
  const std::string script = bridgeScript(environment.jsonText());
  EXPECT_NE(script.find("    environment: {},\n    isPaused: false,"), std::string::npos);
}

TEST(PageScriptsTests, EventDeliveryInsertsThePayloadAsAnExpression) {
  // The event name is single-quoted, and the payload is inserted raw, so "null" becomes the script
  // literal null. The window.orvelle && guard makes the call do nothing when the bridge object is
  // absent.
  EXPECT_EQ(eventDeliveryScript("pause", "null"), "window.orvelle && window.orvelle.__receive('pause', null);");
  EXPECT_EQ(eventDeliveryScript("resume", "null"), "window.orvelle && window.orvelle.__receive('resume', null);");
  // Arguments, in order: width 1512, height 982, scale 2, display "D", dark mode on, no accent
  // components, not on battery, not low power, version "1.0".
  const auto environment = WallpaperEnvironment::make(1512, 982, 2, DisplayIdentifier("D"), true, std::nullopt, false, false, "1.0");
  // The payload is an object literal, not a quoted string. With no accent components, the default
  // accent text is used.
  EXPECT_EQ(eventDeliveryScript("environment", environment.jsonText()),
            "window.orvelle && window.orvelle.__receive('environment', {\"screenWidth\":1512,\"screenHeight\":982,"
            "\"scaleFactor\":2,\"displayIdentifier\":\"D\",\"darkMode\":true,\"accentColor\":\"#007AFF\","
            "\"onBattery\":false,\"lowPowerMode\":false,\"applicationVersion\":\"1.0\"});");
}

TEST(PageScriptsTests, UserAgentSuffixIsExact) {
  EXPECT_EQ(std::string(userAgentSuffix), "Version/26.0 Safari/605.1.15 Orvelle/1");
}

// The engine's "Version/… Safari/…" pair is removed when it follows the platform comment, and the
// suffix is always appended after a single space.
TEST(PageScriptsTests, TheUserAgentKeepsThePlatformButOnlyTheSuffixsVersionPair) {
  struct Case {
    const char* engine;
    const char* expected;
  };
  const Case cases[] = {
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.0 Safari/605.1.15 Orvelle/1"},
      {"Mozilla/5.0 (X11; Ubuntu; Linux aarch64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15",
       "Mozilla/5.0 (X11; Ubuntu; Linux aarch64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.0 Safari/605.1.15 Orvelle/1"},
      // Without an engine pair nothing else is taken out.
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Safari/605.1.15",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Safari/605.1.15 Version/26.0 Safari/605.1.15 Orvelle/1"},
      // "Version/" inside the platform comment is the platform's own text.
      {"Mozilla/5.0 (Version/1 Safari/2) AppleWebKit/605.1.15", "Mozilla/5.0 (Version/1 Safari/2) AppleWebKit/605.1.15 Version/26.0 Safari/605.1.15 Orvelle/1"},
      {"", "Version/26.0 Safari/605.1.15 Orvelle/1"},
  };
  // The last rows show that a pair without "Version/" is kept, and so is a pair inside the
  // parentheses. An empty engine string gives just the suffix, with no leading space.
  for (const auto& c : cases) EXPECT_EQ(wallpaperUserAgent(c.engine), c.expected) << c.engine;
}

}  // namespace
}  // namespace orvelle
