#include "Preferences/WallpaperAddressRules.h"

#include <cctype>

#include "Foundation/TextTrimming.h"
#include "Foundation/UrlComponents.h"

namespace orvelle {

namespace {

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// ^[a-zA-Z][a-zA-Z0-9+.-]*:
bool startsWithSchemeShape(std::string_view text) {
  if (text.empty() || !isAsciiAlpha(text.front())) return false;
  std::size_t index = 1;
  while (index < text.size() &&
         (isAsciiAlpha(text[index]) || isAsciiDigit(text[index]) || text[index] == '+' || text[index] == '.' || text[index] == '-')) {
    ++index;
  }
  return index < text.size() && text[index] == ':';
}

// ^[a-zA-Z0-9.-]+:[0-9]+(/|$) — a host or IPv4 address with a port, which
// would otherwise read as a scheme.
bool startsWithHostAndPort(std::string_view text) {
  std::size_t index = 0;
  while (index < text.size() && (isAsciiAlpha(text[index]) || isAsciiDigit(text[index]) || text[index] == '.' || text[index] == '-')) {
    ++index;
  }
  if (index == 0 || index >= text.size() || text[index] != ':') return false;
  const std::size_t digitsStart = ++index;
  while (index < text.size() && isAsciiDigit(text[index])) ++index;
  if (index == digitsStart) return false;
  return index == text.size() || text[index] == '/';
}

std::string lowercased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& replacement) {
  std::size_t position = 0;
  while ((position = text.find(placeholder, position)) != std::string::npos) {
    text.replace(position, placeholder.size(), replacement);
    position += replacement.size();
  }
}

}  // namespace

std::optional<std::string> normalizedWallpaperAddress(std::string_view text) {
  const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return std::nullopt;

  std::string candidate(trimmed);
  if (!startsWithSchemeShape(trimmed) || startsWithHostAndPort(trimmed)) candidate = "https://" + candidate;

  const auto components = UrlComponents::parse(candidate);
  if (!components || !components->scheme) return std::nullopt;
  const std::string scheme = lowercased(*components->scheme);
  if (scheme != "http" && scheme != "https" && scheme != "file") return std::nullopt;

  const std::string url = components->text();
  if (url != candidate) return std::nullopt;

  if (scheme == "file") {
    if (components->path.empty()) return std::nullopt;
    return url;
  }
  const auto host = components->decodedHost();
  if (!host || host->empty()) return std::nullopt;
  if (*host == "localhost" || host->find('.') != std::string::npos || host->find(':') != std::string::npos) return url;
  return std::nullopt;
}

std::string fillingScreenPlaceholders(std::string_view text, std::int64_t width, std::int64_t height) {
  std::string filled(text);
  replaceAll(filled, "[[screenWidth]]", std::to_string(width));
  replaceAll(filled, "[[screenHeight]]", std::to_string(height));
  return filled;
}

bool isValidWallpaperAddress(std::string_view text) {
  const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return true;
  return normalizedWallpaperAddress(fillingScreenPlaceholders(trimmed, 1920, 1080)).has_value();
}

}  // namespace orvelle
