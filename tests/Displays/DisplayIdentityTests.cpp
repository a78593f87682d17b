/*
 * Tests parseEdid against a hand-built EDID base block, and the name-based version-5 identifiers
 * made from a parsed identity, a compositor's output description, or only a connector name.
 * EdidFixture holds the identity fields, edidBlock writes them into a block with a valid checksum,
 * and each test changes one field or byte. Fixed expected texts pin identifiers across releases,
 * and displayIdentifiersFor adds the connector only when several displays share one identity.
 */
#include "Displays/DisplayIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {
namespace {

// Defaults give one fixed identity; tests change a single field to see its effect.
struct EdidFixture {
  std::string vendor = "DEL";
  std::uint16_t productCode = 0xA0B1;
  std::uint32_t serialNumber = 0x01020304;
  std::uint8_t week = 12;
  // Stored as an offset: 31 gives the manufacture year 2021.
  std::uint8_t yearSince1990 = 31;
  std::optional<std::string> serialText;  // the raw 13 descriptor bytes' text, padded here
};

// Writes the tag at offset + 3 and 13 text bytes from offset + 5; shorter text gets one terminator
// byte and then filler bytes, so "ABC123" fills six bytes, the terminator at index 6, filler from
// 7 to 12. Text beyond 13 bytes is cut.
void putDescriptor(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint8_t tag, const std::string& text) {
  bytes[offset + 3] = tag;
  for (std::size_t index = 0; index < 13; ++index) {
    if (index < text.size()) {
      bytes[offset + 5 + index] = static_cast<std::uint8_t>(text[index]);
    } else {
      bytes[offset + 5 + index] = index == text.size() ? 0x0A : 0x20;
    }
  }
}

// A 128-byte EDID 1.4 base block: one detailed timing, a name descriptor and,
// when given, a serial string descriptor; checksum made right.
std::vector<std::uint8_t> edidBlock(const EdidFixture& fixture) {
  std::vector<std::uint8_t> bytes(128, 0);
  const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), bytes.begin());
  // Five bits per letter with 'A' as 1, high byte first: "DEL" is (4 << 10) | (5 << 5) | 12 =
  // 0x10AC, so byte 8 gets 0x10 and byte 9 gets 0xAC.
  const unsigned vendorBits = ((fixture.vendor[0] - 'A' + 1) << 10) | ((fixture.vendor[1] - 'A' + 1) << 5) | (fixture.vendor[2] - 'A' + 1);
  bytes[8] = static_cast<std::uint8_t>(vendorBits >> 8);
  bytes[9] = static_cast<std::uint8_t>(vendorBits & 0xFF);
  // Product code low byte first: 0xA0B1 becomes 0xB1 then 0xA0.
  bytes[10] = static_cast<std::uint8_t>(fixture.productCode & 0xFF);
  bytes[11] = static_cast<std::uint8_t>(fixture.productCode >> 8);
  // The serial number goes low byte first into bytes 12 to 15.
  for (int index = 0; index < 4; ++index) bytes[12 + index] = static_cast<std::uint8_t>(fixture.serialNumber >> (8 * index));
  bytes[16] = fixture.week;
  bytes[17] = fixture.yearSince1990;
  // The version pair for the EDID 1.4 block this builds.
  bytes[18] = 1;
  bytes[19] = 4;
  // Detailed timing: 148.5 MHz pixel clock (non-zero, so not a descriptor).
  bytes[54] = 0x02;
  bytes[55] = 0x3A;
  putDescriptor(bytes, 72, 0xFC, "DELL U2720Q");
  if (fixture.serialText) putDescriptor(bytes, 90, 0xFF, *fixture.serialText);
  else putDescriptor(bytes, 90, 0xFD, "");
  putDescriptor(bytes, 108, 0x10, "");
  unsigned sum = 0;
  // The checksum makes all 128 bytes sum to 0 mod 256; if the first 127 sum to 200 mod 256 it is
  // 56, and the outer % 256 turns a 256 into 0.
  for (std::size_t index = 0; index < 127; ++index) sum += bytes[index];
  bytes[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  return bytes;
}

// 8-4-4-4-12 upper-case hexadecimal digits, version 5, RFC 4122 variant.
bool isCanonicalVersion5(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    const bool hyphen = index == 8 || index == 13 || index == 18 || index == 23;
    // Hyphens must stand exactly at 8, 13, 18 and 23 and nowhere else.
    if (hyphen != (c == '-')) return false;
    if (!hyphen && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  // Index 14 holds the version digit and index 19 the variant digit.
  return text[14] == '5' && (text[19] == '8' || text[19] == '9' || text[19] == 'A' || text[19] == 'B');
}

TEST(DisplayIdentityTests, ParsesTheIdentityWithASerialString) {
  EdidFixture fixture;
  fixture.serialText = "ABC123";
  const auto identity = parseEdid(edidBlock(fixture));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->vendor, "DEL");
  EXPECT_EQ(identity->productCode, 0xA0B1);
  EXPECT_EQ(identity->serialText, "ABC123");
  EXPECT_EQ(identity->serialNumber, 0x01020304u);
  EXPECT_EQ(identity->manufactureWeek, 12);
  EXPECT_EQ(identity->manufactureYear, 2021);
}

// Without a serial descriptor the serial text is empty, and the monitor name descriptor must not
// stand in for it.
TEST(DisplayIdentityTests, ParsesTheIdentityWithoutASerialString) {
  EdidFixture fixture;
  fixture.vendor = "GSM";
  const auto identity = parseEdid(edidBlock(fixture));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->vendor, "GSM");
  EXPECT_EQ(identity->serialText, "");
  EXPECT_EQ(identity->serialNumber, 0x01020304u);
  // The name descriptor is not taken for a serial.
  EXPECT_EQ(identity->uuidName().find("DELL"), std::string::npos);
}

// Spaces at both ends go, a control byte is dropped, an inner space stays; all-space text becomes
// empty.
TEST(DisplayIdentityTests, SerialStringLosesPaddingAndUnprintableBytes) {
  EdidFixture fixture;
  fixture.serialText = "  X\x01Y 7  ";
  const auto identity = parseEdid(edidBlock(fixture));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->serialText, "XY 7");
  fixture.serialText = "   ";
  EXPECT_EQ(parseEdid(edidBlock(fixture))->serialText, "");
}

TEST(DisplayIdentityTests, RefusesTruncatedOrCorruptEdids) {
  EdidFixture fixture;
  fixture.serialText = "ABC123";
  const auto good = edidBlock(fixture);
  // Empty, 127 bytes, and only the 8 header bytes are all too short.
  EXPECT_FALSE(parseEdid({}));
  EXPECT_FALSE(parseEdid(std::vector<std::uint8_t>(good.begin(), good.begin() + 127)));
  EXPECT_FALSE(parseEdid(std::vector<std::uint8_t>(good.begin(), good.begin() + 8)));
  auto badHeader = good;
  badHeader[0] = 0x01;
  // Raising byte 0 by one and lowering the checksum by one keeps the sum right, so only the header
  // check can refuse it.
  badHeader[127] = static_cast<std::uint8_t>(badHeader[127] - 1);  // checksum still right
  EXPECT_FALSE(parseEdid(badHeader));
  auto badChecksum = good;
  // Flipping one bit breaks the sum alone.
  badChecksum[20] ^= 0x40;
  EXPECT_FALSE(parseEdid(badChecksum));
  auto badVendor = good;
  badVendor[9] = static_cast<std::uint8_t>(badVendor[9] & 0xE0);  // last letter 0
  // Clearing the low five bits lowers the sum by good[9] & 0x1F; adding that to the checksum
  // restores it, so only the zero letter is refused.
  badVendor[127] = static_cast<std::uint8_t>(badVendor[127] + (good[9] & 0x1F));
  EXPECT_FALSE(parseEdid(badVendor));
  EXPECT_FALSE(parseEdid(std::vector<std::uint8_t>(128, 0)));
  // An extension block after the base block is fine.
  auto extended = good;
  // Bytes past the first 128 are ignored: the longer block parses to the same identity.
  extended.resize(256, 0x5A);
  EXPECT_EQ(parseEdid(extended), parseEdid(good));
}

// A known answer pins nameBasedUuidText, and the module's own namespace must give canonical
// upper-case text even for an empty name.
TEST(DisplayIdentityTests, UuidsAreVersion5InCanonicalUpperCase) {
  // The RFC 4122 example: the DNS namespace and "www.example.com".
  const std::array<std::uint8_t, 16> dns = {0x6B, 0xA7, 0xB8, 0x10, 0x9D, 0xAD, 0x11, 0xD1,
                                            0x80, 0xB4, 0x00, 0xC0, 0x4F, 0xD4, 0x30, 0xC8};
  EXPECT_EQ(nameBasedUuidText(dns, "www.example.com"), "2ED6657D-E927-568B-95E1-2665A8AEA6A2");
  EXPECT_TRUE(isCanonicalVersion5(nameBasedUuidText(displayIdentifierNamespace, "")));
}

TEST(DisplayIdentityTests, IdentifiersStayTheSameAcrossReleases) {
  // Stored per-display addresses are keyed by these texts: they must never change.
  EdidFixture fixture;
  fixture.serialText = "ABC123";
  // Fixed answers for an EDID identity and for a connector with no identity.
  EXPECT_EQ(displayIdentifierFor(parseEdid(edidBlock(fixture)), "DP-1", false).rawValue(), "EB6D07D8-5835-5E11-881E-962A4B9A1069");
  EXPECT_EQ(displayIdentifierFor(std::nullopt, "Virtual-1", false).rawValue(), "A9FC3C0A-F967-5065-8CAA-0B96ACF83EF6");
}

// With the connector left out, the same monitor keeps its identifier on any port.
TEST(DisplayIdentityTests, SameEdidGivesTheSameIdentifierOnAnyConnector) {
  EdidFixture fixture;
  const auto first = displayIdentifierFor(parseEdid(edidBlock(fixture)), "DP-1", false);
  const auto again = displayIdentifierFor(parseEdid(edidBlock(fixture)), "HDMI-2", false);
  EXPECT_EQ(first, again);
  EXPECT_TRUE(isCanonicalVersion5(first.rawValue())) << first.rawValue();
}

// fixtures[0] keeps the defaults and each other one changes a single field, so all six identifiers
// must differ.
TEST(DisplayIdentityTests, EveryIdentityPartTellsDisplaysApart) {
  std::vector<EdidFixture> fixtures(6);
  fixtures[1].vendor = "DEM";
  fixtures[2].productCode = 0xA0B2;
  fixtures[3].serialNumber = 0x01020305;
  fixtures[4].week = 13;
  fixtures[5].yearSince1990 = 32;
  std::vector<std::string> seen;
  for (const auto& fixture : fixtures) {
    const auto identifier = displayIdentifierFor(parseEdid(edidBlock(fixture)), "DP-1", false).rawValue();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), identifier), 0);
    seen.push_back(identifier);
  }
  // A serial string outranks the serial number.
  EdidFixture a, b;
  a.serialText = b.serialText = "SAME";
  b.serialNumber = 99;
  EXPECT_EQ(displayIdentifierFor(parseEdid(edidBlock(a)), "DP-1", false), displayIdentifierFor(parseEdid(edidBlock(b)), "DP-1", false));
  a.serialText = "ONE";
  EXPECT_NE(displayIdentifierFor(parseEdid(edidBlock(a)), "DP-1", false), displayIdentifierFor(parseEdid(edidBlock(b)), "DP-1", false));
}

TEST(DisplayIdentityTests, IdenticalMonitorsAreToldApartByConnector) {
  const auto edid = parseEdid(edidBlock(EdidFixture{}));
  EdidFixture otherFixture;
  otherFixture.serialNumber = 7;
  const auto other = parseEdid(edidBlock(otherFixture));
  // Entries hold the EDID identity, the output description and the connector; the two identical
  // monitors get connector-including identifiers, the same as passing true.
  const auto identifiers = displayIdentifiersFor({{edid, std::nullopt, "DP-1"}, {edid, std::nullopt, "DP-2"}, {other, std::nullopt, "HDMI-1"}});
  ASSERT_EQ(identifiers.size(), 3u);
  EXPECT_NE(identifiers[0], identifiers[1]);
  EXPECT_NE(identifiers[0], displayIdentifierFor(edid, "DP-1", false));
  EXPECT_EQ(identifiers[0], displayIdentifierFor(edid, "DP-1", true));
  EXPECT_EQ(identifiers[1], displayIdentifierFor(edid, "DP-2", true));
  // The unique monitor keeps its connector-independent identifier.
  EXPECT_EQ(identifiers[2], displayIdentifierFor(other, "DP-9", false));
  // Same inputs, same answers.
  EXPECT_EQ(identifiers, displayIdentifiersFor({{edid, std::nullopt, "DP-1"}, {edid, std::nullopt, "DP-2"}, {other, std::nullopt, "HDMI-1"}}));
}

// Cut to 100 bytes the EDID fails to parse, so only the connector name remains.
TEST(DisplayIdentityTests, NoIdentityFallsBackToTheConnectorName) {
  EdidFixture fixture;
  auto corrupt = edidBlock(fixture);
  corrupt.resize(100);
  const auto identifiers = displayIdentifiersFor({{parseEdid(corrupt), std::nullopt, "Virtual-1"}, {std::nullopt, std::nullopt, "Virtual-2"}});
  EXPECT_EQ(identifiers[0], displayIdentifierFor(std::nullopt, "Virtual-1", false));
  EXPECT_EQ(identifiers[1], displayIdentifierFor(std::nullopt, "Virtual-2", false));
  EXPECT_NE(identifiers[0], identifiers[1]);
  EXPECT_TRUE(isCanonicalVersion5(identifiers[0].rawValue()));
  // A connector's identifier is not any EDID identity's.
  EXPECT_NE(displayIdentifierFor(std::nullopt, "DP-1", false), displayIdentifierFor(parseEdid(edidBlock(fixture)), "DP-1", false));
}

TEST(DisplayIdentityTests, CompositorDescriptionsStandInForTheEdid) {
  // Blank fields and "Unknown" in any case count as empty; with nothing left there is no
  // description.
  EXPECT_FALSE(outputDescriptionFrom("", " ", "\n"));
  EXPECT_FALSE(outputDescriptionFrom("Unknown", "unknown", ""));
  // Fields are trimmed and an "Unknown" serial becomes empty.
  const auto description = outputDescriptionFrom(" Dell Inc. ", "DELL U2720Q\n", "Unknown");
  ASSERT_TRUE(description);
  EXPECT_EQ(*description, (OutputDescription{"Dell Inc.", "DELL U2720Q", ""}));
  const auto withSerial = outputDescriptionFrom("Dell Inc.", "DELL U2720Q", "ABC123");
  EXPECT_NE(displayIdentifierFor(description, "DP-1", false), displayIdentifierFor(withSerial, "DP-1", false));
  // Without a serial, the description still gives one identifier across connectors, and duplicates
  // get the connector added.
  EXPECT_EQ(displayIdentifierFor(description, "DP-1", false), displayIdentifierFor(description, "DP-3", false));
  const auto identifiers = displayIdentifiersFor({{std::nullopt, description, "DP-1"}, {std::nullopt, description, "DP-2"}});
  EXPECT_NE(identifiers[0], identifiers[1]);
  EXPECT_EQ(identifiers[0], displayIdentifierFor(description, "DP-1", true));
  // Parts cannot run into each other.
  EXPECT_NE(displayIdentifierFor(outputDescriptionFrom("AB", "C", ""), "X", false),
            displayIdentifierFor(outputDescriptionFrom("A", "BC", ""), "X", false));
}

}  // namespace
}  // namespace orvelle
