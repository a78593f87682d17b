#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// The absolute file URL of a local absolute path ("file:///..."), with every
// byte outside the characters a URL path allows percent-encoded.
std::string fileAddressForPath(std::string_view absolutePath);

// The local path a file URL names, percent escapes decoded; none for any other
// URL, a URL that does not parse, a remote host, or an escaped NUL byte.
std::optional<std::string> localPathOfAddress(std::string_view address);

}  // namespace orvelle
