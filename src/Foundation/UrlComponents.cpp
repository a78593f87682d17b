/*
 * Splits a URI reference into its parts and checks each part against RFC 3986's character rules.
 * parse takes the scheme off the front, then the fragment and the query off the back, then the
 * authority after "//", and what remains is the path. Each part is tested with consistsOf and one
 * character predicate. The authority goes to parseAuthority, which checks IP literals through
 * isIPv6Address or isIpFuture, and countPieces leads on to isIPv4Address. decodedHost and text
 * read a parsed value back, and text joins the parts in the same order.
 */
#include "Foundation/UrlComponents.h"

#include <algorithm>

#include "Foundation/Utf8.h"

namespace orvelle {

namespace {

// These tests accept only ASCII bytes, so any byte of 0x80 or above fails all of them and
// non-ASCII text is refused.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
         c == ';' || c == '=';
}

// Every character is `allowed` or part of a well-formed percent escape.
template <typename Allowed>
bool consistsOf(std::string_view text, Allowed allowed) {
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (c == '%') {
      // A "%" needs two more characters after it. "a%41" passes because 1 + 2 < 4, while a
      // trailing "%4" is refused.
      if (index + 2 >= text.size()) return false;
      if (!isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2])) return false;
      index += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool isPathCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/'; }
// The query and the fragment both use this set: path characters plus '?'.
bool isQueryCharacter(char c) { return isPathCharacter(c) || c == '?'; }
bool isUserinfoCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; }
bool isRegNameCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c); }

bool isScheme(std::string_view text) {
  if (text.empty() || !isAlpha(text.front())) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

// A piece is one to four hex digits. The empty piece between two colons fails, so a single leading
// or trailing colon is refused.
bool isHexPiece(std::string_view piece) {
  return !piece.empty() && piece.size() <= 4 && std::all_of(piece.begin(), piece.end(), isHexDigit);
}

// Counts the 16-bit pieces of a colon-separated list; an IPv4 address may end
// it when `ipv4Allowed` (two pieces). None when malformed.
std::optional<int> countPieces(std::string_view text, bool ipv4Allowed) {
  // An empty side of "::" counts as zero pieces, so "::" alone has 0 + 0 pieces.
  if (text.empty()) return 0;
  int count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    const std::string_view piece = text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (colon == std::string_view::npos) {
      if (ipv4Allowed && piece.find('.') != std::string_view::npos) {
        if (!isIPv4Address(piece)) return std::nullopt;
        return count + 2;
      }
      if (!isHexPiece(piece)) return std::nullopt;
      return count + 1;
    }
    if (!isHexPiece(piece)) return std::nullopt;
    ++count;
    start = colon + 1;
  }
}

bool isIpFuture(std::string_view text) {
  // An IPvFuture literal is "v", one or more hex digits, ".", then at least one further character.
  // "v1.x" is the shortest, at four characters.
  if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
  const std::size_t dot = text.find('.', 1);
  if (dot == std::string_view::npos || dot == 1) return false;
  if (!std::all_of(text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(dot), isHexDigit)) return false;
  const std::string_view rest = text.substr(dot + 1);
  return !rest.empty() &&
         std::all_of(rest.begin(), rest.end(), [](char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; });
}

bool parseAuthority(std::string_view authority, UrlComponents& components) {
  std::string_view hostAndPort = authority;
  // The userinfo runs to the first '@'. A second '@' then lands in the host and is refused there.
  const std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    if (!consistsOf(userinfo, isUserinfoCharacter)) return false;
    components.userinfo = std::string(userinfo);
    hostAndPort = authority.substr(at + 1);
  }
  std::string_view portText;
  bool hasPort = false;
  if (!hostAndPort.empty() && hostAndPort.front() == '[') {
    const std::size_t close = hostAndPort.find(']');
    if (close == std::string_view::npos) return false;
    // front() is '[', so close is at least 1. "[]" gives an empty literal, which both IP checks
    // refuse.
    const std::string_view literal = hostAndPort.substr(1, close - 1);
    if (!isIPv6Address(literal) && !isIpFuture(literal)) return false;
    components.host = std::string(literal);
    components.hostIsIpLiteral = true;
    const std::string_view after = hostAndPort.substr(close + 1);
    // Only ":port" may follow the closing bracket.
    if (!after.empty()) {
      if (after.front() != ':') return false;
      hasPort = true;
      portText = after.substr(1);
    }
  } else {
    const std::size_t colon = hostAndPort.find(':');
    const std::string_view host = hostAndPort.substr(0, colon);
    if (!consistsOf(host, isRegNameCharacter)) return false;
    components.host = std::string(host);
    if (colon != std::string_view::npos) {
      hasPort = true;
      portText = hostAndPort.substr(colon + 1);
    }
  }
  if (hasPort) {
    // The port is kept as text with any number of digits, including none, as in "host:".
    if (!std::all_of(portText.begin(), portText.end(), isDigit)) return false;
    components.port = std::string(portText);
  }
  return true;
}

// Callers check isHexDigit first, so any other character is taken to be 'A' to 'F'.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

bool isIPv4Address(std::string_view text) {
  int octets = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view octet = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (octet.empty() || octet.size() > 3 || !std::all_of(octet.begin(), octet.end(), isDigit)) return false;
    if (octet.size() > 1 && octet.front() == '0') return false;
    // At most three digits reach stoi here, so the conversion always fits.
    if (std::stoi(std::string(octet)) > 255) return false;
    ++octets;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return octets == 4;
}

bool isIPv6Address(std::string_view text) {
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    // Without "::" there must be exactly eight pieces, for example six hex pieces and a trailing
    // IPv4 address worth two.
    const auto pieces = countPieces(text, true);
    return pieces && *pieces == 8;
  }
  // Only one "::" is allowed. In ":::" a second one is found at offset 1.
  if (text.find("::", gap + 1) != std::string_view::npos) return false;
  const std::string_view head = text.substr(0, gap);
  const std::string_view tail = text.substr(gap + 2);
  const auto headPieces = countPieces(head, false);
  const auto tailPieces = countPieces(tail, true);
  // "::" stands for at least one zero piece, so the two sides together may hold seven at most.
  // "1::2" gives 2, while "fe80::1:2:3:4:5:6:7" gives 1 + 7 = 8 and is refused.
  return headPieces && tailPieces && *headPieces + *tailPieces <= 7;
}

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
  UrlComponents components;
  std::string_view rest = text;

  // A scheme exists only when ':' comes before any '/', '?' or '#'. In "a/b:c" the colon belongs
  // to the path.
  const std::size_t firstDelimiter = rest.find_first_of(":/?#");
  if (firstDelimiter != std::string_view::npos && rest[firstDelimiter] == ':') {
    const std::string_view scheme = rest.substr(0, firstDelimiter);
    // A colon in the first segment of a reference without a scheme is not allowed.
    if (!isScheme(scheme)) return std::nullopt;
    components.scheme = std::string(scheme);
    rest = rest.substr(firstDelimiter + 1);
  }

  // The fragment starts at the first '#'. A second '#' stays inside it and fails the check, since
  // '#' is not a query character.
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    const std::string_view fragment = rest.substr(hash + 1);
    if (!consistsOf(fragment, isQueryCharacter)) return std::nullopt;
    components.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  // The query starts at the first '?' before the fragment, and any later '?' is allowed inside it.
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    const std::string_view query = rest.substr(question + 1);
    if (!consistsOf(query, isQueryCharacter)) return std::nullopt;
    components.query = std::string(query);
    rest = rest.substr(0, question);
  }

  // An authority is present only when "//" comes next, and it runs to the next '/'. The path keeps
  // that '/'.
  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    const std::size_t slash = rest.find('/');
    if (!parseAuthority(rest.substr(0, slash), components)) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!consistsOf(rest, isPathCharacter)) return std::nullopt;
  components.path = std::string(rest);
  return components;
}

std::optional<std::string> UrlComponents::decodedHost() const {
  if (!host) return std::nullopt;
  std::string decoded;
  for (std::size_t index = 0; index < host->size(); ++index) {
    const char c = (*host)[index];
    // An escape is decoded only when two hex digits follow; anything else is copied literally. For
    // example, "a%2Db" becomes "a-b".
    if (c == '%' && index + 2 < host->size() && isHexDigit((*host)[index + 1]) && isHexDigit((*host)[index + 2])) {
      decoded += static_cast<char>(hexValue((*host)[index + 1]) * 16 + hexValue((*host)[index + 2]));
      index += 2;
    } else {
      decoded += c;
    }
  }
  // Decoded bytes that are not UTF-8, such as the single byte from "%FF", give none.
  if (!utf8::isValid(decoded)) return std::nullopt;
  return decoded;
}

std::string UrlComponents::text() const {
  std::string result;
  if (scheme) result += *scheme + ":";
  // "//" and the authority are written only when a host is set, which parse does whenever it sees
  // an authority.
  if (host) {
    result += "//";
    if (userinfo) result += *userinfo + "@";
    // The brackets that parse dropped from an IP literal are put back here.
    result += hostIsIpLiteral ? "[" + *host + "]" : *host;
    if (port) result += ":" + *port;
  }
  result += path;
  if (query) result += "?" + *query;
  if (fragment) result += "#" + *fragment;
  return result;
}

}  // namespace orvelle
