/*
 * Builds the environment record a page is given, writes it as JSON and reads it back. make() turns
 * one display's raw readings into the record's fields, using wholePoints() for the sizes and
 * accentColorText() for the colour. jsonText() writes every field in declaration order and falls
 * back to "{}" when the writer fails. fromJson() accepts only an object that has all nine members
 * with the expected JSON types, so a partial record gives nothing rather than defaults.
 */
#include "Web/WallpaperEnvironment.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Foundation/DisplayIdentifier.h"
#include "Foundation/JsonReader.h"
#include "Foundation/JsonWriter.h"

namespace orvelle {

namespace {

// Not-a-number gives 0. std::round goes half away from zero, so 0.5 × 255 = 127.5 becomes 128
// ("80"). Extended-range components are clamped: 1.2 gives 306, kept at 255.
int colorByte(double component) {
  if (std::isnan(component)) return 0;
  const double scaled = std::round(component * 255);
  if (scaled <= 0) return 0;
  if (scaled >= 255) return 255;
  return static_cast<int>(scaled);
}

}  // namespace

std::int64_t WallpaperEnvironment::wholePoints(double length) {
  if (std::isnan(length)) return 0;
  // 9223372036854775808.0 is 2^63, the first double past the int64 maximum. The range checks come
  // before the cast because converting an out-of-range double to an integer is undefined. In
  // range, trunc drops the fraction, so -3.7 gives -3.
  if (length >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // -2^63 itself fits in int64, so only values strictly below it clamp.
  if (length < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(length));
}

std::string WallpaperEnvironment::accentColorText(const std::optional<AccentComponents>& accent) {
  if (!accent) return "#007AFF";
  // Eight bytes hold '#', six hex digits and the terminator. colorByte keeps each value within 0
  // to 255, so %02X always writes exactly two digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colorByte(accent->red), colorByte(accent->green), colorByte(accent->blue));
  return text;
}

WallpaperEnvironment WallpaperEnvironment::make(double frameWidth, double frameHeight, double scaleFactor,
                                                const DisplayIdentifier& display, bool darkMode,
                                                const std::optional<AccentComponents>& accent, bool onBattery, bool lowPowerMode,
                                                const std::optional<std::string>& shortVersion) {
  WallpaperEnvironment environment;
  environment.screenWidth = wholePoints(frameWidth);
  environment.screenHeight = wholePoints(frameHeight);
  environment.scaleFactor = scaleFactor;
  environment.displayIdentifier = display.rawValue();
  environment.darkMode = darkMode;
  environment.accentColor = accentColorText(accent);
  environment.onBattery = onBattery;
  environment.lowPowerMode = lowPowerMode;
  environment.applicationVersion = shortVersion.value_or("0");
  return environment;
}

std::string WallpaperEnvironment::jsonText() const {
  JsonWriter writer;
  writer.beginObject();
  writer.key("screenWidth");
  writer.integer(screenWidth);
  writer.key("screenHeight");
  writer.integer(screenHeight);
  writer.key("scaleFactor");
  writer.number(scaleFactor);
  writer.key("displayIdentifier");
  writer.string(displayIdentifier);
  writer.key("darkMode");
  writer.boolean(darkMode);
  writer.key("accentColor");
  writer.string(accentColor);
  writer.key("onBattery");
  writer.boolean(onBattery);
  writer.key("lowPowerMode");
  writer.boolean(lowPowerMode);
  writer.key("applicationVersion");
  writer.string(applicationVersion);
  writer.endObject();
  // A non-finite number or a text that is not UTF-8 cannot be encoded.
  if (writer.failed()) return "{}";
  return writer.text();
}

std::optional<WallpaperEnvironment> WallpaperEnvironment::fromJson(std::string_view text) {
  const auto document = parseJsonDocument(text);
  if (!document || !document->is_object()) return std::nullopt;
  // Returns a pointer to the member's value, or null when the key is absent, so the presence
  // checks below stay plain pointer tests.
  const auto member = [&](const char* key) -> const nlohmann::json* {
    const auto found = document->find(key);
    return found == document->end() ? nullptr : &*found;
  };
  const auto* screenWidth = member("screenWidth");
  const auto* screenHeight = member("screenHeight");
  const auto* scaleFactor = member("scaleFactor");
  const auto* displayIdentifier = member("displayIdentifier");
  const auto* darkMode = member("darkMode");
  const auto* accentColor = member("accentColor");
  const auto* onBattery = member("onBattery");
  const auto* lowPowerMode = member("lowPowerMode");
  const auto* applicationVersion = member("applicationVersion");
  // A missing member rejects the whole record; no field falls back to its default.
  if (!screenWidth || !screenHeight || !scaleFactor || !displayIdentifier || !darkMode || !accentColor || !onBattery ||
      !lowPowerMode || !applicationVersion) {
    return std::nullopt;
  }
  // Width and height must pass exactInt64, while scaleFactor accepts any JSON number, whole or
  // fractional.
  const auto width = exactInt64(*screenWidth);
  const auto height = exactInt64(*screenHeight);
  if (!width || !height || !scaleFactor->is_number() || !displayIdentifier->is_string() || !darkMode->is_boolean() ||
      !accentColor->is_string() || !onBattery->is_boolean() || !lowPowerMode->is_boolean() || !applicationVersion->is_string()) {
    return std::nullopt;
  }
  WallpaperEnvironment environment;
  environment.screenWidth = *width;
  environment.screenHeight = *height;
  environment.scaleFactor = scaleFactor->get<double>();
  environment.displayIdentifier = displayIdentifier->get<std::string>();
  environment.darkMode = darkMode->get<bool>();
  environment.accentColor = accentColor->get<std::string>();
  environment.onBattery = onBattery->get<bool>();
  environment.lowPowerMode = lowPowerMode->get<bool>();
  environment.applicationVersion = applicationVersion->get<std::string>();
  return environment;
}

}  // namespace orvelle
