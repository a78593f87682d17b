#pragma once

namespace orvelle {

// The message the web process sends its view when it refused a page a local
// file outside what it may read; the parameter is the file's address.
inline constexpr const char* refusedFileMessageName = "orvelle.refused-file";

// The file name of the web process extension that enforces it.
inline constexpr const char* fileReadScopeExtensionName = "liborvelle-file-read-scope.so";

}  // namespace orvelle
