#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/DisplayIdentifier.h"

namespace orvelle {

// What a monitor's EDID says about which physical unit it is.
struct EdidIdentity {
  std::string vendor;                 // PNP id: three upper-case letters
  std::uint16_t productCode = 0;
  std::string serialText;             // the serial string descriptor (0xFF), printable ASCII; empty when absent
  std::uint32_t serialNumber = 0;     // the base block's 32-bit serial number
  std::uint8_t manufactureWeek = 0;   // as stored (0xFF: the year is a model year)
  std::uint16_t manufactureYear = 0;  // 1990 + the stored byte

  // The text the display UUID is derived from. The serial string is used when
  // present, else the 32-bit serial number.
  [[nodiscard]] std::string uuidName() const;

  bool operator==(const EdidIdentity&) const = default;
};

// Reads the identity from a raw EDID. None unless the bytes start with the
// fixed header, hold at least the 128-byte base block, its checksum adds up
// and the vendor letters are letters.
std::optional<EdidIdentity> parseEdid(const std::vector<std::uint8_t>& bytes);

// What a Wayland compositor tells about an output (wl_output make and model,
// and a serial where the protocol passes one). It stands in for the EDID,
// which Wayland clients cannot read.
struct OutputDescription {
  std::string make;
  std::string model;
  std::string serial;

  [[nodiscard]] std::string uuidName() const;

  bool operator==(const OutputDescription&) const = default;
};

// Trims the three texts and treats "unknown" (any case) as empty; none when
// nothing is left to tell the output by.
std::optional<OutputDescription> outputDescriptionFrom(std::string_view make, std::string_view model, std::string_view serial);

// The namespace of Orvelle's name-based display UUIDs (RFC 4122, version 5).
inline constexpr std::array<std::uint8_t, 16> displayIdentifierNamespace = {
    0x2D, 0xE4, 0xDE, 0x7B, 0xD4, 0x34, 0x48, 0x3D, 0xB6, 0xEF, 0x37, 0xA5, 0xAA, 0xB6, 0x2F, 0xC1};

// A version-5 UUID (SHA-1 of namespace and name) in upper-case canonical text.
std::string nameBasedUuidText(const std::array<std::uint8_t, 16>& uuidNamespace, std::string_view name);

// A display's identifier: a UUID over its identity, with the connector name
// mixed in when another connected display has the same identity (identical
// monitors without serials); over the connector name alone when there is no
// identity (virtual outputs, Xvfb). Stable across reconnection and restarts.
DisplayIdentifier displayIdentifierFor(const std::optional<EdidIdentity>& identity, const std::string& connectorName,
                                       bool sharesIdentityWithAnotherConnectedDisplay);
DisplayIdentifier displayIdentifierFor(const std::optional<OutputDescription>& identity, const std::string& connectorName,
                                       bool sharesIdentityWithAnotherConnectedDisplay);
DisplayIdentifier displayIdentifierFor(std::nullopt_t, const std::string& connectorName,
                                       bool sharesIdentityWithAnotherConnectedDisplay);

// One connected display as the platform sees it: an EDID identity (X11), or a
// compositor's description (Wayland), or neither.
// (Named apart from the Wallpaper pane's ConnectedDisplay: two types of one
// name in one namespace share their inline code, and one of them then reads
// the other's memory.)
struct ConnectedDisplayIdentity {
  std::optional<EdidIdentity> edid;
  std::optional<OutputDescription> description;
  std::string connectorName;
};

// Identifiers for all connected displays at once, in the same order, telling
// apart displays that share an identity by their connector names.
std::vector<DisplayIdentifier> displayIdentifiersFor(const std::vector<ConnectedDisplayIdentity>& displays);

}  // namespace orvelle
