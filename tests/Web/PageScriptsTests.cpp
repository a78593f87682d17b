#include "Web/PageScripts.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "Foundation/DisplayIdentifier.h"
#include "Web/WallpaperEnvironment.h"

namespace orvelle {
namespace {

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) text += '\n';
    text += lines[index];
  }
  return text;
}

const std::vector<std::string> headLines = {
      "(function () {",
      "  if (window.orvelle) { return; }",
      "  var listeners = {};",
      "  function markDocument() {",
      "    if (document.documentElement) { document.documentElement.classList.add('orvelle-app'); }",
      "  }",
      "  var api = {",
      "    version: 1,",
      "    environment: ",
};

const std::vector<std::string> tailLines = {
      "    isPaused: false,",
      "    on: function (name, handler) { (listeners[name] = listeners[name] || []).push(handler); },",
      "    off: function (name, handler) {",
      "      var handlers = listeners[name];",
      "      if (!handlers) { return; }",
      "      var index = handlers.indexOf(handler);",
      "      if (index >= 0) { handlers.splice(index, 1); }",
      "    },",
      "    __receive: function (name, payload) {",
      "      if (name === 'environment') { api.environment = payload; }",
      "      if (name === 'pause') { api.isPaused = true; }",
      "      if (name === 'resume') { api.isPaused = false; }",
      "      (listeners[name] || []).slice().forEach(function (handler) {",
      "        try { handler(payload); } catch (error) { console.error(error); }",
      "      });",
      "      try { window.dispatchEvent(new CustomEvent('orvelle:' + name, { detail: payload })); } catch (error) {}",
      "    }",
      "  };",
      "  window.orvelle = api;",
      "  markDocument();",
      "  document.addEventListener('DOMContentLoaded', markDocument);",
      "})();",
};

const std::vector<std::string> silencingLines = {
      "(function () {",
      "  function silence(element) { try { element.muted = true; element.volume = 0; } catch (error) {} }",
      "  var originalPlay = HTMLMediaElement.prototype.play;",
      "  HTMLMediaElement.prototype.play = function () { silence(this); return originalPlay.apply(this, arguments); };",
      "  new MutationObserver(function () {",
      "    document.querySelectorAll('audio, video').forEach(silence);",
      "  }).observe(document, { childList: true, subtree: true });",
      "})();",
};

TEST(PageScriptsTests, BridgeScriptIsHeadJsonAndTailByteForByte) {
  const std::string json = R"({"screenWidth":1512,"applicationVersion":"1.0"})";
  const std::string expected = joinedLines(headLines) + json + ",\n" + joinedLines(tailLines);
  EXPECT_EQ(bridgeScript(json), expected);
  EXPECT_EQ(bridgeScript(json).find("    environment: " + json + ",\n    isPaused: false,"), expected.find("    environment: "));
  EXPECT_NE(bridgeScript(json).back(), '\n');
}

TEST(PageScriptsTests, FailedEnvironmentEmbedsAnEmptyObject) {
  WallpaperEnvironment environment;
  environment.scaleFactor = std::numeric_limits<double>::quiet_NaN();
  const std::string script = bridgeScript(environment.jsonText());
  EXPECT_NE(script.find("    environment: {},\n    isPaused: false,"), std::string::npos);
}

TEST(PageScriptsTests, MediaSilencingScriptIsExact) {
  EXPECT_EQ(mediaSilencingScript(), joinedLines(silencingLines));
}

TEST(PageScriptsTests, EventDeliveryInsertsThePayloadAsAnExpression) {
  EXPECT_EQ(eventDeliveryScript("pause", "null"), "window.orvelle && window.orvelle.__receive('pause', null);");
  EXPECT_EQ(eventDeliveryScript("resume", "null"), "window.orvelle && window.orvelle.__receive('resume', null);");
  const auto environment = WallpaperEnvironment::make(1512, 982, 2, DisplayIdentifier("D"), true, std::nullopt, false, false, "1.0");
  EXPECT_EQ(eventDeliveryScript("environment", environment.jsonText()),
            "window.orvelle && window.orvelle.__receive('environment', {\"screenWidth\":1512,\"screenHeight\":982,"
            "\"scaleFactor\":2,\"displayIdentifier\":\"D\",\"darkMode\":true,\"accentColor\":\"#007AFF\","
            "\"onBattery\":false,\"lowPowerMode\":false,\"applicationVersion\":\"1.0\"});");
}

TEST(PageScriptsTests, UserAgentSuffixIsExact) {
  EXPECT_EQ(std::string(userAgentSuffix), "Version/26.0 Safari/605.1.15 Orvelle/1");
}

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
  for (const auto& c : cases) EXPECT_EQ(wallpaperUserAgent(c.engine), c.expected) << c.engine;
}

}  // namespace
}  // namespace orvelle
