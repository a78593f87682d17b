#include "Preferences/WallpaperAddressRules.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Foundation/FileAddress.h"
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
  // Example: in "localhost:8080/x" the name ends at the ':' at index 9, the digits run over 10 to
  // 13 and '/' follows, so it is a host with a port; "mailto:a@b" fails because a letter follows
  // the colon.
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
    // Skipping past the inserted text stops a replacement that itself holds the placeholder from
    // being rescanned forever.
    position += replacement.size();
  }
}

// "/…" as it is, "~" and "~/…" below $HOME; none for anything else.
std::optional<std::string> absolutePathOfTypedText(std::string_view text) {
  if (text.starts_with('/')) return std::string(text);
  if (text == "~" || text.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    // A missing or relative HOME gives no path rather than a relative file address.
    if (!home || home[0] != '/') return std::nullopt;
    // substr(1) keeps the slash: with HOME "/home/u", "~/a" becomes "/home/u/a" and "~" becomes
    // "/home/u".
    return std::string(home) + std::string(text.substr(1));
  }
  return std::nullopt;
}

// A folder is shown by its "index.html"; other paths stay as they are.
std::optional<std::string> fileAddressShown(const std::string& address) {
  const auto path = localPathOfAddress(address);
  if (!path) return address;
  std::error_code error;
  // A path that is not a folder, or cannot be checked, is kept as it is; only folders are
  // redirected.
  if (!std::filesystem::is_directory(*path, error)) return address;
  const auto index = std::filesystem::path(*path) / "index.html";
  // A folder without index.html gives none, which rejects the whole address.
  if (!std::filesystem::is_regular_file(index, error)) return std::nullopt;
  return fileAddressForPath(index.lexically_normal().string());
}

std::string lowercasedExtension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot that comes before the last slash belongs to a folder name, so "/a.b/c" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return lowercased(std::string(path.substr(dot + 1)));
}

// Escapes every byte a query value may not hold as it is.
std::string queryEscaped(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // '/' and ':' stay literal so the embedded address stays readable; every other byte, UTF-8
    // included, becomes %XX, e.g. a space becomes %20 and '&' becomes %26, so it cannot end the
    // media value early.
    if (isAsciiAlpha(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':') {
      escaped.push_back(c);
    } else {
      escaped.push_back('%');
      escaped.push_back(digits[byte >> 4]);
      escaped.push_back(digits[byte & 0xF]);
    }
  }
  return escaped;
}

}  // namespace

std::optional<LocalWallpaperKind> localWallpaperKind(std::string_view address) {
  const auto path = localPathOfAddress(address);
  if (!path) return std::nullopt;
  static constexpr std::array<std::string_view, 3> pages{"html", "htm", "xhtml"};
  // What Debian's GStreamer plugins decode (the good, bad and libav sets).
  static constexpr std::array<std::string_view, 8> videos{"webm", "mp4", "m4v", "mkv", "mov", "ogv", "avi", "mpg"};
  static constexpr std::array<std::string_view, 9> pictures{"png", "jpg", "jpeg", "webp", "gif", "avif", "svg", "bmp", "apng"};
  const auto extension = lowercasedExtension(*path);
  for (const auto page : pages) {
    if (extension == page) return LocalWallpaperKind::page;
  }
  for (const auto video : videos) {
    if (extension == video) return LocalWallpaperKind::video;
  }
  for (const auto picture : pictures) {
    if (extension == picture) return LocalWallpaperKind::picture;
  }
  return std::nullopt;
}

std::string wallpaperAddressToLoad(const std::string& normalizedAddress, const std::optional<std::string>& mediaViewerAddress,
                                   MediaFit fit) {
  if (!mediaViewerAddress) return normalizedAddress;
  const auto kind = localWallpaperKind(normalizedAddress);
  // Pages, non-local addresses and unknown extensions load directly; only local videos and
  // pictures go through the viewer.
  if (!kind || *kind == LocalWallpaperKind::page) return normalizedAddress;
  return *mediaViewerAddress + "?media=" + queryEscaped(normalizedAddress) +
         "&kind=" + (*kind == LocalWallpaperKind::video ? "video" : "picture") + "&fit=" + std::string(mediaFitName(fit));
}

std::optional<std::string> normalizedWallpaperAddress(std::string_view text) {
  const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
  if (trimmed.empty()) return std::nullopt;
  // Paths skip URL parsing: they become file addresses, and a folder is swapped for its
  // index.html.
  if (const auto path = absolutePathOfTypedText(trimmed)) return fileAddressShown(fileAddressForPath(*path));

  std::string candidate(trimmed);
  if (!startsWithSchemeShape(trimmed) || startsWithHostAndPort(trimmed)) candidate = "https://" + candidate;

  const auto components = UrlComponents::parse(candidate);
  if (!components || !components->scheme) return std::nullopt;
  const std::string scheme = lowercased(*components->scheme);
  if (scheme != "http" && scheme != "https" && scheme != "file") return std::nullopt;

  const std::string url = components->text();
  // Any difference between the parsed form's text and the candidate rejects it, so an accepted
  // address is always the candidate itself.
  if (url != candidate) return std::nullopt;

  if (scheme == "file") {
    if (components->path.empty()) return std::nullopt;
    return fileAddressShown(url);
  }
  const auto host = components->decodedHost();
  if (!host || host->empty()) return std::nullopt;
  // A host without a dot is refused unless it is localhost; hosts that hold ':' are let through as
  // well.
  if (*host == "localhost" || host->find('.') != std::string::npos || host->find(':') != std::string::npos) return url;
  return std::nullopt;
}

std::string fillingScreenPlaceholders(std::string_view text, std::int64_t width, std::int64_t height) {
  std::string filled(text);
  // Example: "…?w=[[screenWidth]]" with width 2560 becomes "…?w=2560"; negative numbers keep their
  // minus sign.
  replaceAll(filled, "[[screenWidth]]", std::to_string(width));
  replaceAll(filled, "[[screenHeight]]", std::to_string(height));
  return filled;
}

bool isValidWallpaperAddress(std::string_view text) {
  const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
  // An empty field is accepted; it stands for the built-in page.
  if (trimmed.empty()) return true;
  // The sample size 1920 × 1080 only lets addresses with placeholders parse; validity does not
  // depend on the numbers chosen.
  return normalizedWallpaperAddress(fillingScreenPlaceholders(trimmed, 1920, 1080)).has_value();
}

}  // namespace orvelle
