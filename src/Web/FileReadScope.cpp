/*
 * Turns "file:" addresses into resolved local paths and decides, per document, which of them a
 * page may read. forDocument derives a folder, and for the media viewer one extra file, from the
 * document's own address; allowsAddress and allowsPath then compare other paths with those. Every
 * address goes through filePathOfAddress, so decoding and ".." resolution happen before any
 * comparison.
 */
#include "Web/FileReadScope.h"

#include <vector>

namespace orvelle {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// None for a malformed escape, an encoded NUL, or (with `refuseEncodedSlash`)
// an encoded "/", which would hide a segment from resolution.
std::optional<std::string> percentDecoded(std::string_view text, bool refuseEncodedSlash) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] != '%') {
      decoded.push_back(text[index]);
      continue;
    }
    // An escape needs two more characters after "%": "%4" at the end, or "%zz", refuses the whole
    // text.
    if (index + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[index + 1]);
    const int low = hexValue(text[index + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example "%2F" decodes to "/", which is refused for paths while a query value keeps it.
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0' || (refuseEncodedSlash && c == '/')) return std::nullopt;
    decoded.push_back(c);
    index += 2;
  }
  return decoded;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t index = 0; index < prefix.size(); ++index) {
    char c = text[index];
    // Only the text is lowered, so `prefix` must already be lower case, as "file:" is.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[index]) return false;
  }
  return true;
}

std::string resolvedSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = path.find('/', start);
    const auto segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // ".." drops the last kept segment and does nothing at the root, so "/a/../../b" resolves to
    // "/b"; empty and "." segments vanish, which folds "//" and "/./".
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string resolved;
  for (const auto& segment : segments) {
    resolved += '/';
    resolved += segment;
  }
  // Everything resolved away, as in "/..", leaves the root.
  if (resolved.empty()) resolved.push_back('/');
  // A folder address keeps saying it is one.
  if (resolved != "/" && (path.ends_with('/') || path.ends_with("/.") || path.ends_with("/.."))) resolved += '/';
  return resolved;
}

}  // namespace

std::optional<std::string> filePathOfAddress(std::string_view address) {
  if (!startsWithIgnoringCase(address, "file:")) return std::nullopt;
  std::string_view rest = address.substr(5);
  if (const auto end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const auto host = rest.substr(0, slash);
    // Another machine's files are not the person's files.
    if (!host.empty() && host != "localhost") return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest = rest.substr(slash);
  }
  // Decoding comes after the host check and before resolution, so "%2e%2e" segments are resolved
  // like "..".
  if (!rest.starts_with('/')) return std::nullopt;
  const auto decoded = percentDecoded(rest, true);
  if (!decoded) return std::nullopt;
  return resolvedSegments(*decoded);
}

std::optional<std::string> queryParameter(std::string_view address, std::string_view name) {
  if (const auto hash = address.find('#'); hash != std::string_view::npos) address = address.substr(0, hash);
  const auto question = address.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  const std::string_view query = address.substr(question + 1);
  std::size_t start = 0;
  while (start <= query.size()) {
    const auto end = query.find('&', start);
    const auto pair = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const auto equals = pair.find('=');
    // A name given without "=" counts as present with an empty value; only the first matching pair
    // is used.
    if (pair.substr(0, equals) == name) {
      if (equals == std::string_view::npos) return std::string();
      // An encoded "/" is kept here, so a "media" value can carry a whole "file:" address.
      return percentDecoded(pair.substr(equals + 1), false);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<FileReadScope> FileReadScope::forDocument(std::string_view documentAddress, std::string_view mediaViewerPath) {
  auto path = filePathOfAddress(documentAddress);
  if (!path) return std::nullopt;
  FileReadScope scope;
  if (path->ends_with('/')) {
    scope.folder_ = *path;
  } else {
    // For "/a/b/page.html" the folder is "/a/b/"; a folder address is its own folder.
    scope.folder_ = path->substr(0, path->rfind('/') + 1);
  }
  // Only the viewer's own page gets a media file, and only a file, not a folder, named by a
  // "file:" address in its "media" parameter.
  if (!mediaViewerPath.empty() && *path == mediaViewerPath) {
    if (auto media = queryParameter(documentAddress, "media")) {
      if (auto mediaPath = filePathOfAddress(*media); mediaPath && !mediaPath->ends_with('/')) scope.mediaFile_ = *mediaPath;
    }
  }
  return scope;
}

bool FileReadScope::allowsAddress(std::string_view address) const {
  const auto path = filePathOfAddress(address);
  return path && allowsPath(*path);
}

bool FileReadScope::allowsPath(std::string_view path) const {
  if (mediaFile_ && path == *mediaFile_) return true;
  // The folder itself ("/a/b/") and anything below it; never "/a/bc".
  return path.starts_with(folder_);
}

}  // namespace orvelle
