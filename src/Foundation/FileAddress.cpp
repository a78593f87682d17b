/*
 * Converts between absolute local paths and file URLs: one direction percent-encodes byte by byte,
 * and the other parses the URL and decodes the escapes.
 */
#include "Foundation/FileAddress.h"

#include <cstdio>

#include "Foundation/UrlComponents.h"

namespace orvelle {

namespace {

// Only ASCII letters, digits and the listed marks pass, so every byte of 0x80 or above is escaped;
// "/" stays, which keeps the path's separators.
bool allowedInPath(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case ':': case '@': case '/':
      return true;
    default:
      return false;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string fileAddressForPath(std::string_view absolutePath) {
  std::string result = "file://";
  for (const char c : absolutePath) {
    const auto byte = static_cast<unsigned char>(c);
    if (allowedInPath(byte)) {
      result += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      result += escaped;
    }
  }
  return result;
}

std::optional<std::string> localPathOfAddress(std::string_view address) {
  const auto url = UrlComponents::parse(address);
  if (!url || !url->scheme) return std::nullopt;
  std::string scheme = *url->scheme;
  // Lower-cases ASCII only, so "FILE:" is accepted as well.
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme != "file") return std::nullopt;
  // An empty host and "localhost" both mean this machine.
  if (url->host && !url->host->empty() && *url->host != "localhost") return std::nullopt;
  if (url->path.empty() || url->path.front() != '/') return std::nullopt;
  std::string path;
  for (std::size_t index = 0; index < url->path.size(); ++index) {
    const char c = url->path[index];
    if (c != '%') {
      path += c;
      continue;
    }
    // The parser has already refused a "%" without two hex digits after it.
    const int value = hexValue(url->path[index + 1]) * 16 + hexValue(url->path[index + 2]);
    if (value == 0) return std::nullopt;
    path += static_cast<char>(value);
    // Skips the two hex digits just read; "/tmp/a%20b" yields "/tmp/a b", and "%2F" decodes to a
    // plain "/".
    index += 2;
  }
  return path;
}

}  // namespace orvelle
