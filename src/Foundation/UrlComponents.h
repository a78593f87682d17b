#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// The parts of a URI reference (RFC 3986), kept exactly as written.
//
// Parsing is strict: a text with any character the RFC does not allow where it
// stands (a space, a non-ASCII character, a stray "%", "[" outside a host,
// a second "#") is refused rather than percent-encoded, so what is accepted is
// exactly what will be loaded. An IP literal's host is kept without brackets.
struct UrlComponents {
  std::optional<std::string> scheme;
  // Present exactly when the text has an authority ("//" after the scheme).
  std::optional<std::string> userinfo;
  std::optional<std::string> host;
  std::optional<std::string> port;
  bool hostIsIpLiteral = false;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  static std::optional<UrlComponents> parse(std::string_view text);

  // The host with percent escapes decoded; none when there is no host or the
  // decoded bytes are not UTF-8.
  [[nodiscard]] std::optional<std::string> decodedHost() const;

  // The reference put back together (RFC 3986, section 5.3).
  [[nodiscard]] std::string text() const;

  bool operator==(const UrlComponents&) const = default;
};

[[nodiscard]] bool isIPv4Address(std::string_view text);
[[nodiscard]] bool isIPv6Address(std::string_view text);

}  // namespace orvelle
