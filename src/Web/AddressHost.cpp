/*
 * Splits the scheme, host and folder off an address by plain text scanning, with no full parse;
 * addressScheme and addressHost both start from schemeLength, so an address without a scheme has
 * neither.
 */
#include "Web/AddressHost.h"

#include <cctype>

namespace orvelle {

namespace {

// Length of the scheme including its colon, or 0 when the text has none.
std::size_t schemeLength(std::string_view address) {
  if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return 0;
  for (std::size_t i = 1; i < address.size(); ++i) {
    const char c = address[i];
    if (c == ':') return i + 1;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

}  // namespace

std::optional<std::string> addressScheme(std::string_view address) {
  const auto length = schemeLength(address);
  if (length == 0) return std::nullopt;
  std::string scheme(address.substr(0, length - 1));
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

std::optional<std::string> addressHost(std::string_view address) {
  const auto length = schemeLength(address);
  if (length == 0) return std::nullopt;
  auto rest = address.substr(length);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host.empty()) return std::nullopt;
  return std::string(host);
}

std::string addressFolder(std::string_view address) {
  // The query and fragment go first, so a "/" inside them is never taken as the last slash.
  auto withoutSuffix = address.substr(0, address.find_first_of("?#"));
  const auto slash = withoutSuffix.rfind('/');
  if (slash == std::string_view::npos) return std::string(withoutSuffix);
  return std::string(withoutSuffix.substr(0, slash + 1));
}

}  // namespace orvelle
