/*
 * Checks WallpaperPreferences: its defaults, its compact JSON text with fixed key order and
 * escapes, and fromJson's rules for types, nulls, numbers, nesting and malformed text. A
 * parameterized suite runs DecodeCase rows. Each row decodes its JSON and, when decoding must
 * succeed, compares the result with a default record altered by the row's function. Other tests
 * cover the per-display lookups wallpaperAddressFor and mediaFitFor, the optional fit keys, and
 * equality that ignores map insertion order.
 */
#include "Preferences/WallpaperPreferences.h"

#include <gtest/gtest.h>

#include <string>

#include "Foundation/DisplayIdentifier.h"

namespace orvelle {
namespace {

// The default address as it appears in the JSON, with each '/' escaped as "\/".
const std::string defaultAddressJson = "https:\\/\\/brackwell.example\\/background";

TEST(WallpaperPreferencesTests, DefaultsAreTheDocumentedOnes) {
  const WallpaperPreferences preferences;
  EXPECT_TRUE(preferences.wallpaperEnabled);
  EXPECT_EQ(preferences.wallpaperAddress, "https://brackwell.example/background");
  EXPECT_EQ(WallpaperPreferences::defaultWallpaperAddress(), preferences.wallpaperAddress);
  EXPECT_TRUE(preferences.perDisplayWallpaperAddresses.empty());
  EXPECT_EQ(preferences.reloadIntervalInMinutes, 0);
  EXPECT_FALSE(preferences.userPaused);
  EXPECT_FALSE(preferences.pauseWhenOnBattery);
  EXPECT_TRUE(preferences.pauseInLowPowerMode);
  EXPECT_FALSE(preferences.synchronizeSystemWallpaper);
  EXPECT_TRUE(preferences.originalSystemWallpaperAddresses.empty());
  EXPECT_TRUE(preferences.menuBarIconVisible);
}

// The exact text: no spaces, keys in fixed order, empty maps as {}, and no fit or list keys.
TEST(WallpaperPreferencesTests, DefaultsEncodeToTheExactCompactForm) {
  EXPECT_EQ(WallpaperPreferences().jsonText(),
            "{\"wallpaperEnabled\":true,\"wallpaperAddress\":\"" + defaultAddressJson +
                "\",\"perDisplayWallpaperAddresses\":{},\"reloadIntervalInMinutes\":0,\"userPaused\":false,"
                "\"pauseWhenOnBattery\":false,\"pauseInLowPowerMode\":true,\"synchronizeSystemWallpaper\":false,"
                "\"originalSystemWallpaperAddresses\":{},\"menuBarIconVisible\":true}");
}

TEST(WallpaperPreferencesTests, EveryFieldIsWrittenInOrderWithFoundationEscapes) {
  WallpaperPreferences preferences;
  preferences.wallpaperEnabled = false;
  preferences.wallpaperAddress = "a/b\"c\\d\n\t\r\b\f\x01\x1f\x7f\xC3\xA9\xE2\x80\xA8";
  preferences.perDisplayWallpaperAddresses = {{"B-2", "x"}, {"A/1", "y"}};
  // The smallest int64 is built as -9223372036854775807LL - 1 because 9223372036854775808 does not
  // fit in long long before negation. It is written out in full in the text.
  preferences.reloadIntervalInMinutes = -9223372036854775807LL - 1;
  preferences.userPaused = true;
  preferences.pauseWhenOnBattery = true;
  preferences.pauseInLowPowerMode = false;
  preferences.synchronizeSystemWallpaper = true;
  preferences.originalSystemWallpaperAddresses = {{"K", "file:///p.png"}};
  preferences.menuBarIconVisible = false;
  EXPECT_EQ(preferences.jsonText(),
            "{\"wallpaperEnabled\":false,"
            "\"wallpaperAddress\":\"a\\/b\\\"c\\\\d\\n\\t\\r\\b\\f\\u0001\\u001f\x7f\xC3\xA9\xE2\x80\xA8\","
            "\"perDisplayWallpaperAddresses\":{\"A\\/1\":\"y\",\"B-2\":\"x\"},"
            "\"reloadIntervalInMinutes\":-9223372036854775808,\"userPaused\":true,\"pauseWhenOnBattery\":true,"
            "\"pauseInLowPowerMode\":false,\"synchronizeSystemWallpaper\":true,"
            "\"originalSystemWallpaperAddresses\":{\"K\":\"file:\\/\\/\\/p.png\"},\"menuBarIconVisible\":false}");
  const auto decoded = WallpaperPreferences::fromJson(preferences.jsonText());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, preferences);
}

TEST(WallpaperPreferencesTests, NulAndInvalidUtf8InTextsNeverBreakTheJson) {
  WallpaperPreferences preferences;
  preferences.wallpaperAddress = std::string("a\0b", 3);
  EXPECT_NE(preferences.jsonText().find("\"a\\u0000b\""), std::string::npos);
  EXPECT_EQ(WallpaperPreferences::fromJson(preferences.jsonText())->wallpaperAddress, std::string("a\0b", 3));

  preferences.wallpaperAddress = "x\xFFy";
  const auto decoded = WallpaperPreferences::fromJson(preferences.jsonText());
  ASSERT_TRUE(decoded) << preferences.jsonText();
  EXPECT_EQ(decoded->wallpaperAddress, "x\xEF\xBF\xBDy");
}

// One decode row: a name used for printing and as the test name, the JSON text, a function that
// applies the expected changes, and whether decoding must succeed.
struct DecodeCase {
  const char* name;
  std::string json;
  // Fields changed from the defaults, applied to a default record; ignored when the decode must fail.
  void (*expected)(WallpaperPreferences&);
  bool decodes;
};

// The expectation for rows that equal the defaults or must fail.
void nothing(WallpaperPreferences&) {}

// Shown in test output by its name, not as raw bytes.
void PrintTo(const DecodeCase& example, std::ostream* out) { *out << example.name; }

class WallpaperPreferencesDecodeTests : public ::testing::TestWithParam<DecodeCase> {};

// Rows that must fail stop after the check. The others build the expected record from defaults, so
// each row names only the fields that differ.
TEST_P(WallpaperPreferencesDecodeTests, DecodesAsDocumented) {
  const auto& example = GetParam();
  const auto decoded = WallpaperPreferences::fromJson(example.json);
  if (!example.decodes) {
    EXPECT_FALSE(decoded) << example.json;
    return;
  }
  ASSERT_TRUE(decoded) << example.json;
  WallpaperPreferences expected;
  example.expected(expected);
  // On a mismatch, the decoded record is printed as JSON to show which field differs.
  EXPECT_EQ(*decoded, expected) << decoded->jsonText();
}

// A missing or null key keeps its default, and a wrong type fails. The interval must be a whole
// number within int64, where 5.0 and 1e2 count but 2^63 as a float does not. Unknown keys are
// ignored at any depth. For a duplicate key the last value wins, even after a wrongly typed one.
// Only a strict top-level object decodes. Arrays 511 deep inside the object decode but 512 fail,
// so the limit counts the enclosing object.
INSTANTIATE_TEST_SUITE_P(
    Cases, WallpaperPreferencesDecodeTests,
    ::testing::Values(
        DecodeCase{"EmptyObjectGivesDefaults", "{}", nothing, true},
        DecodeCase{"OnlyUserPaused", R"({"userPaused": true})", [](WallpaperPreferences& p) { p.userPaused = true; }, true},
        DecodeCase{"NullKeepsDefaultTrue", R"({"pauseInLowPowerMode": null})", nothing, true},
        DecodeCase{"EveryFieldNull",
                   R"({"wallpaperEnabled":null,"wallpaperAddress":null,"perDisplayWallpaperAddresses":null,
                       "reloadIntervalInMinutes":null,"userPaused":null,"pauseWhenOnBattery":null,
                       "pauseInLowPowerMode":null,"synchronizeSystemWallpaper":null,
                       "originalSystemWallpaperAddresses":null,"menuBarIconVisible":null})",
                   nothing, true},
        DecodeCase{"IntervalAsStringFails", R"({"reloadIntervalInMinutes": "5"})", nothing, false},
        DecodeCase{"IntervalWithFractionFails", R"({"reloadIntervalInMinutes": 5.5})", nothing, false},
        DecodeCase{"IntervalWholeFloatIsTaken", R"({"reloadIntervalInMinutes": 5.0})",
                   [](WallpaperPreferences& p) { p.reloadIntervalInMinutes = 5; }, true},
        DecodeCase{"IntervalExponentIsTaken", R"({"reloadIntervalInMinutes": 1e2})",
                   [](WallpaperPreferences& p) { p.reloadIntervalInMinutes = 100; }, true},
        DecodeCase{"IntervalNegativeStaysAsStored", R"({"reloadIntervalInMinutes": -3})",
                   [](WallpaperPreferences& p) { p.reloadIntervalInMinutes = -3; }, true},
        DecodeCase{"IntervalLargestInt64", R"({"reloadIntervalInMinutes": 9223372036854775807})",
                   [](WallpaperPreferences& p) { p.reloadIntervalInMinutes = 9223372036854775807LL; }, true},
        DecodeCase{"IntervalSmallestInt64", R"({"reloadIntervalInMinutes": -9223372036854775808})",
                   [](WallpaperPreferences& p) { p.reloadIntervalInMinutes = -9223372036854775807LL - 1; }, true},
        DecodeCase{"IntervalJustAboveInt64Fails", R"({"reloadIntervalInMinutes": 9223372036854775808})", nothing, false},
        DecodeCase{"IntervalFarAboveInt64Fails", R"({"reloadIntervalInMinutes": 123456789012345678901234567890})", nothing, false},
        DecodeCase{"IntervalTwoToThe63AsFloatFails", R"({"reloadIntervalInMinutes": 9.223372036854775808e18})", nothing, false},
        DecodeCase{"IntervalHugeExponentFails", R"({"reloadIntervalInMinutes": 1e400})", nothing, false},
        DecodeCase{"IntervalBooleanFails", R"({"reloadIntervalInMinutes": true})", nothing, false},
        DecodeCase{"ExtraKeyIgnored", R"({"theme": "dark", "userPaused": true, "nested": {"a": [1, {"b": null}]}})",
                   [](WallpaperPreferences& p) { p.userPaused = true; }, true},
        DecodeCase{"EmptyAddressStaysEmpty", R"({"wallpaperAddress": ""})",
                   [](WallpaperPreferences& p) { p.wallpaperAddress = ""; }, true},
        DecodeCase{"EscapedSlashesAndUnicodeEscapes", R"({"wallpaperAddress": "https:\/\/x.example\/\u00e9\ud83d\ude00"})",
                   [](WallpaperPreferences& p) { p.wallpaperAddress = "https://x.example/\xC3\xA9\xF0\x9F\x98\x80"; }, true},
        DecodeCase{"BooleanAsStringFails", R"({"wallpaperEnabled": "true"})", nothing, false},
        DecodeCase{"BooleanAsNumberFails", R"({"menuBarIconVisible": 1})", nothing, false},
        DecodeCase{"AddressAsNumberFails", R"({"wallpaperAddress": 5})", nothing, false},
        DecodeCase{"MapsAreTaken", R"({"perDisplayWallpaperAddresses": {"D": "  ", "E": "e.com"}, "originalSystemWallpaperAddresses": {"D": "file:///a.png"}})",
                   [](WallpaperPreferences& p) {
                     // Map values are kept exactly as stored, blank ones included.
                     p.perDisplayWallpaperAddresses = {{"D", "  "}, {"E", "e.com"}};
                     p.originalSystemWallpaperAddresses = {{"D", "file:///a.png"}};
                   },
                   true},
        DecodeCase{"MapWithNumberMemberFails", R"({"perDisplayWallpaperAddresses": {"D": 1}})", nothing, false},
        DecodeCase{"MapWithNullMemberFails", R"({"originalSystemWallpaperAddresses": {"D": null}})", nothing, false},
        DecodeCase{"MapAsArrayFails", R"({"perDisplayWallpaperAddresses": ["D", "x"]})", nothing, false},
        DecodeCase{"MapAsStringFails", R"({"perDisplayWallpaperAddresses": "D"})", nothing, false},
        DecodeCase{"DuplicateKeyLastOneWins", R"({"userPaused": "no", "userPaused": true})",
                   [](WallpaperPreferences& p) { p.userPaused = true; }, true},
        DecodeCase{"TopLevelArrayFails", "[]", nothing, false},
        DecodeCase{"TopLevelStringFails", R"("{}")", nothing, false},
        DecodeCase{"TopLevelNullFails", "null", nothing, false},
        DecodeCase{"EmptyInputFails", "", nothing, false},
        DecodeCase{"TruncatedFails", R"({"userPaused": tr)", nothing, false},
        DecodeCase{"TrailingGarbageFails", "{} x", nothing, false},
        DecodeCase{"CommentFails", "{/* c */}", nothing, false},
        DecodeCase{"SingleQuotesFail", "{'userPaused': true}", nothing, false},
        DecodeCase{"InvalidUtf8InStringFails", "{\"wallpaperAddress\": \"a\xC3\x28\"}", nothing, false},
        DecodeCase{"LoneSurrogateEscapeFails", R"({"wallpaperAddress": "\ud800"})", nothing, false},
        DecodeCase{"NulByteFails", std::string("{\"wallpaperAddress\": \"a\0b\"}", 27), nothing, false},
        DecodeCase{"EscapedNulIsKept", R"({"wallpaperAddress": "a\u0000b"})",
                   [](WallpaperPreferences& p) { p.wallpaperAddress = std::string("a\0b", 3); }, true},
        DecodeCase{"WhitespaceAroundIsFine", " \n\t{ \"userPaused\" : true } \r\n",
                   [](WallpaperPreferences& p) { p.userPaused = true; }, true},
        DecodeCase{"DeepNestingInUnknownKeyFails", "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}", nothing, false},
        DecodeCase{"NestingAtTheLimitIsFine", "{\"x\":" + std::string(511, '[') + std::string(511, ']') + "}", nothing, true},
        DecodeCase{"NestingOneBeyondTheLimitFails", "{\"x\":" + std::string(512, '[') + std::string(512, ']') + "}", nothing, false},
        DecodeCase{"UnclosedDeepNestingFails", std::string(1000000, '['), nothing, false},
        DecodeCase{"VeryLongTextIsKept", "{\"wallpaperAddress\":\"" + std::string(1 << 20, 'a') + "\"}",
                   [](WallpaperPreferences& p) { p.wallpaperAddress = std::string(1 << 20, 'a'); }, true}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(WallpaperPreferencesTests, DefaultsSurviveARoundTrip) {
  const auto decoded = WallpaperPreferences::fromJson(WallpaperPreferences().jsonText());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, WallpaperPreferences());
}

// A wrong type names the offending key in the error, and a parse failure also leaves a non-empty
// message.
TEST(WallpaperPreferencesTests, AFailedDecodeSaysWhy) {
  std::string error;
  EXPECT_FALSE(WallpaperPreferences::fromJson(R"({"reloadIntervalInMinutes":"5"})", error));
  EXPECT_NE(error.find("reloadIntervalInMinutes"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(WallpaperPreferences::fromJson("[", error));
  EXPECT_FALSE(error.empty());
}

// A display's entry is used unless it is empty or only white space, including multi-byte spaces,
// in which case the shared address is used. A non-blank entry comes back untrimmed, as " x "
// shows.
TEST(WallpaperPreferencesTests, PerDisplayAddressFallsBackWhenBlank) {
  const DisplayIdentifier display("11111111-2222-3333-4444-555555555555");
  WallpaperPreferences preferences;
  preferences.wallpaperAddress = "A";
  EXPECT_EQ(preferences.wallpaperAddressFor(display), "A");
  for (const char* blank : {"", "  ", " \n\t ", "\xC2\xA0\xE3\x80\x80\xE2\x80\xA8"}) {
    preferences.perDisplayWallpaperAddresses = {{display.rawValue(), blank}};
    EXPECT_EQ(preferences.wallpaperAddressFor(display), "A") << blank;
  }
  preferences.perDisplayWallpaperAddresses = {{display.rawValue(), " x "}};
  EXPECT_EQ(preferences.wallpaperAddressFor(display), " x ");
  // Keys are exact texts: the lower-case form is another display.
  preferences.perDisplayWallpaperAddresses = {{"11111111-2222-3333-4444-55555555555a", "B"}};
  EXPECT_EQ(preferences.wallpaperAddressFor(DisplayIdentifier("11111111-2222-3333-4444-55555555555A")), "A");
  // The shared address is returned as it is, even when empty.
  preferences.perDisplayWallpaperAddresses.clear();
  preferences.wallpaperAddress = "";
  EXPECT_EQ(preferences.wallpaperAddressFor(display), "");
}

// Fit keys are appended after the older keys only when set, so a default record's text stays
// unchanged.
TEST(WallpaperPreferencesTests, FitsAreNewKeysWrittenOnlyWhenSet) {
  // A record from before fits existed reads back to the same bytes.
  const std::string older = WallpaperPreferences().jsonText();
  EXPECT_EQ(older.find("Fit"), std::string::npos) << older;
  const auto decodedOlder = WallpaperPreferences::fromJson(older);
  ASSERT_TRUE(decodedOlder);
  EXPECT_EQ(decodedOlder->jsonText(), older);

  WallpaperPreferences preferences;
  preferences.mediaFit = "centre";
  preferences.perDisplayMediaFits = {{"A/1", "fit"}};
  const std::string text = preferences.jsonText();
  EXPECT_EQ(text, older.substr(0, older.size() - 1) + ",\"mediaFit\":\"centre\",\"perDisplayMediaFits\":{\"A\\/1\":\"fit\"}}");
  const auto decoded = WallpaperPreferences::fromJson(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, preferences);
}

// A display's own fit is used when it names a known fit, otherwise the shared fit if known,
// otherwise fill. So "zoom" falls to the shared "centre", while the unknown shared "sideways" with
// the capitalised "Fit" ends at fill.
TEST(WallpaperPreferencesTests, ADisplaysFitFallsBackToTheSharedOneThenFill) {
  const DisplayIdentifier display("11111111-2222-3333-4444-555555555555");
  const DisplayIdentifier other("66666666-2222-3333-4444-555555555555");
  struct Case {
    const char* shared;
    std::map<std::string, std::string> perDisplay;
    MediaFit forDisplay;
    MediaFit forOther;
  };
  const Case cases[] = {
      {"fill", {}, MediaFit::fill, MediaFit::fill},
      {"stretch", {}, MediaFit::stretch, MediaFit::stretch},
      {"fill", {{display.rawValue(), "fit"}}, MediaFit::fit, MediaFit::fill},
      {"centre", {{display.rawValue(), "zoom"}}, MediaFit::centre, MediaFit::centre},
      {"sideways", {{display.rawValue(), "Fit"}}, MediaFit::fill, MediaFit::fill},
  };
  for (const auto& example : cases) {
    WallpaperPreferences preferences;
    preferences.mediaFit = example.shared;
    preferences.perDisplayMediaFits = example.perDisplay;
    EXPECT_EQ(preferences.mediaFitFor(display), example.forDisplay) << example.shared;
    EXPECT_EQ(preferences.mediaFitFor(other), example.forOther) << example.shared;
  }
}

// Equality compares map contents, so insertion order and key order in decoded JSON do not matter,
// but a changed value does.
TEST(WallpaperPreferencesTests, EqualityIgnoresMapInsertionOrder) {
  WallpaperPreferences first;
  first.perDisplayWallpaperAddresses.emplace("A", "1");
  first.perDisplayWallpaperAddresses.emplace("B", "2");
  WallpaperPreferences second;
  second.perDisplayWallpaperAddresses.emplace("B", "2");
  second.perDisplayWallpaperAddresses.emplace("A", "1");
  EXPECT_EQ(first, second);
  second.perDisplayWallpaperAddresses["A"] = "3";
  EXPECT_NE(first, second);
  const auto decoded = WallpaperPreferences::fromJson(R"({"perDisplayWallpaperAddresses":{"B":"2","A":"1"}})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, first);
}

}  // namespace
}  // namespace orvelle
