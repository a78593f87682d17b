/*
 * Turns what a display reports about itself into a stable identifier. parseEdid reads vendor,
 * product, serial and manufacture date from a checked EDID block, and outputDescriptionFrom cleans
 * a make/model/serial triple. Either is rendered into a name that nameBasedUuidText hashes into a
 * UUID. The connector is added to the name only when there is no identity or when two connected
 * displays share one.
 */
#include "Displays/DisplayIdentity.h"

#include <cctype>
#include <cstdio>
#include <numeric>

#include "Foundation/Sha1.h"
#include "Foundation/TextTrimming.h"

namespace orvelle {

namespace {

constexpr std::size_t edidBlockSize = 128;
constexpr std::array<std::uint8_t, 8> edidHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t firstDescriptorOffset = 54;
constexpr std::size_t descriptorSize = 18;
constexpr std::uint8_t serialDescriptorTag = 0xFF;
// Separates the parts of a UUID name; it cannot occur in them.
constexpr char separator = '\x1F';

// The printable text of a display descriptor's 13 payload bytes: up to the
// line feed that ends it, without padding.
std::string descriptorText(const std::uint8_t* payload) {
  std::string text;
  // Reads at most 13 bytes and stops at a line feed. Non-printable bytes are dropped and
  // surrounding spaces trimmed, so "AB12\n   " gives "AB12".
  for (std::size_t index = 0; index < 13 && payload[index] != 0x0A; ++index) {
    if (payload[index] >= 0x20 && payload[index] < 0x7F) text += static_cast<char>(payload[index]);
  }
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string withoutSeparators(std::string_view text) {
  std::string result(text);
  std::erase(result, separator);
  return result;
}

std::string cleanedDescriptionPart(std::string_view text) {
  std::string part(trimmingWhitespaceAndNewlines(text));
  std::string lowered = part;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Any case of "unknown" counts as no value.
  if (lowered == "unknown") return "";
  return withoutSeparators(part);
}

// An identity unique among the connected displays is hashed alone, so the display keeps its
// identifier on any connector. A shared identity adds the connector to tell the twins apart. No
// identity at all leaves only the connector.
DisplayIdentifier identifierForName(const std::optional<std::string>& identityName, const std::string& connectorName, bool shared) {
  const std::string connector = "connector:" + withoutSeparators(connectorName);
  if (!identityName) return DisplayIdentifier(nameBasedUuidText(displayIdentifierNamespace, connector));
  if (shared) return DisplayIdentifier(nameBasedUuidText(displayIdentifierNamespace, *identityName + separator + connector));
  return DisplayIdentifier(nameBasedUuidText(displayIdentifierNamespace, *identityName));
}

}  // namespace

std::string EdidIdentity::uuidName() const {
  char product[8];
  std::snprintf(product, sizeof product, "%04X", productCode);
  std::string name = "edid:" + vendor + separator + product + separator;
  // A serial descriptor's text is preferred; the numeric serial is used only when that text is
  // empty.
  name += serialText.empty() ? "number:" + std::to_string(serialNumber) : "serial:" + withoutSeparators(serialText);
  name += separator + std::to_string(manufactureWeek) + separator + std::to_string(manufactureYear);
  return name;
}

std::optional<EdidIdentity> parseEdid(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < edidBlockSize) return std::nullopt;
  if (!std::equal(edidHeader.begin(), edidHeader.end(), bytes.begin())) return std::nullopt;
  // The bytes of the first block must sum to a multiple of 256.
  const unsigned sum = std::accumulate(bytes.begin(), bytes.begin() + edidBlockSize, 0u);
  if (sum % 256 != 0) return std::nullopt;

  EdidIdentity identity;
  // Three 5-bit letters, where 1 stands for A and 26 for Z, and the top bit must be clear. For
  // example, 0x0421 yields "AAA".
  const unsigned vendorBits = (unsigned{bytes[8]} << 8) | bytes[9];
  if (vendorBits & 0x8000) return std::nullopt;
  for (const int shift : {10, 5, 0}) {
    const unsigned letter = (vendorBits >> shift) & 0x1F;
    if (letter < 1 || letter > 26) return std::nullopt;
    identity.vendor += static_cast<char>('A' + letter - 1);
  }
  identity.productCode = static_cast<std::uint16_t>(bytes[10] | (bytes[11] << 8));
  identity.serialNumber = std::uint32_t{bytes[12]} | (std::uint32_t{bytes[13]} << 8) | (std::uint32_t{bytes[14]} << 16) |
                          (std::uint32_t{bytes[15]} << 24);
  identity.manufactureWeek = bytes[16];
  identity.manufactureYear = static_cast<std::uint16_t>(1990 + bytes[17]);
  // Descriptors start at offsets 54, 72, 90 and 108. Searching stops at the first serial
  // descriptor whose text is not empty.
  for (std::size_t offset = firstDescriptorOffset; offset + descriptorSize <= edidBlockSize; offset += descriptorSize) {
    const std::uint8_t* descriptor = bytes.data() + offset;
    // A display descriptor, not a timing: zero pixel clock and reserved byte.
    if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[2] != 0) continue;
    if (descriptor[3] == serialDescriptorTag) {
      identity.serialText = descriptorText(descriptor + 5);
      if (!identity.serialText.empty()) break;
    }
  }
  return identity;
}

std::string OutputDescription::uuidName() const {
  return "output:" + withoutSeparators(make) + separator + withoutSeparators(model) + separator + withoutSeparators(serial);
}

std::optional<OutputDescription> outputDescriptionFrom(std::string_view make, std::string_view model, std::string_view serial) {
  OutputDescription description{cleanedDescriptionPart(make), cleanedDescriptionPart(model), cleanedDescriptionPart(serial)};
  if (description.make.empty() && description.model.empty() && description.serial.empty()) return std::nullopt;
  return description;
}

std::string nameBasedUuidText(const std::array<std::uint8_t, 16>& uuidNamespace, std::string_view name) {
  Sha1 hash;
  hash.update(uuidNamespace.data(), uuidNamespace.size());
  hash.update(name);
  auto digest = hash.finish();
  // Sets the version and variant bits of a name-based SHA-1 UUID, so only 16 of the 20 digest
  // bytes are printed.
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
  static const char* const hex = "0123456789ABCDEF";
  std::string text;
  for (int index = 0; index < 16; ++index) {
    // Hyphens between byte groups give the 8-4-4-4-12 layout in uppercase hex.
    if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
    text += hex[digest[index] >> 4];
    text += hex[digest[index] & 0x0F];
  }
  return text;
}

DisplayIdentifier displayIdentifierFor(const std::optional<EdidIdentity>& identity, const std::string& connectorName,
                                       bool sharesIdentityWithAnotherConnectedDisplay) {
  return identifierForName(identity ? std::optional(identity->uuidName()) : std::nullopt, connectorName,
                           sharesIdentityWithAnotherConnectedDisplay);
}

DisplayIdentifier displayIdentifierFor(const std::optional<OutputDescription>& identity, const std::string& connectorName,
                                       bool sharesIdentityWithAnotherConnectedDisplay) {
  return identifierForName(identity ? std::optional(identity->uuidName()) : std::nullopt, connectorName,
                           sharesIdentityWithAnotherConnectedDisplay);
}

DisplayIdentifier displayIdentifierFor(std::nullopt_t, const std::string& connectorName, bool sharesIdentityWithAnotherConnectedDisplay) {
  return identifierForName(std::nullopt, connectorName, sharesIdentityWithAnotherConnectedDisplay);
}

std::vector<DisplayIdentifier> displayIdentifiersFor(const std::vector<ConnectedDisplayIdentity>& displays) {
  std::vector<std::optional<std::string>> names;
  for (const auto& display : displays) {
    // An EDID name is preferred over an output description.
    if (display.edid) {
      names.emplace_back(display.edid->uuidName());
    } else if (display.description) {
      names.emplace_back(display.description->uuidName());
    } else {
      names.emplace_back(std::nullopt);
    }
  }
  std::vector<DisplayIdentifier> identifiers;
  for (std::size_t index = 0; index < displays.size(); ++index) {
    bool shared = false;
    // Displays without a name are never marked shared. Each named display is compared with every
    // other, so two with identical names both get their connectors added.
    for (std::size_t other = 0; other < displays.size() && names[index]; ++other) {
      if (other != index && names[other] == names[index]) shared = true;
    }
    identifiers.push_back(identifierForName(names[index], displays[index].connectorName, shared));
  }
  return identifiers;
}

}  // namespace orvelle
