#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// The host of an absolute address (RFC 3986 authority without user info and
// port; IPv6 literals without their brackets), or none when it has no
// authority or an empty one. Case is kept as written.
std::optional<std::string> addressHost(std::string_view address);

// The scheme, lower-cased, or none.
std::optional<std::string> addressScheme(std::string_view address);

// The address with its last path component removed, keeping the trailing slash
// ("file:///a/b/page.html" gives "file:///a/b/"). Query and fragment are dropped.
std::string addressFolder(std::string_view address);

}  // namespace orvelle
