#pragma once

#include <string>
#include <string_view>

#include "Web/FileReadScope.h"

namespace orvelle {

// Where a file a page asked for really is, as this process sees the file
// system. The scope's rules work on the address's text; a symbolic link inside
// the folder can still lead out of it, so every part of the path is followed.
enum class FileReadResolution {
  // Every part of the path resolves inside the folder (or it is the chosen
  // media file), or a part does not exist at all: its load fails by itself.
  inside,
  // A part leads outside the folder, or exists but cannot be resolved here
  // (a link whose target this process cannot see).
  outside,
  // The folder itself cannot be seen here: the web process sandbox shows its
  // process none of the person's files. Another process must decide.
  unseen,
};

// `path` is a file path the scope already allows by its text.
FileReadResolution resolveFileRead(const FileReadScope& scope, const std::string& path);

// The question a sandboxed web process asks the program over its socket: the
// document's address and the requested address, each on a line; the answer is
// one line, allowAnswer or anything else for no.
inline constexpr std::string_view allowAnswer = "allow";

// The program's answer to one question, for a document and an address it
// received. `mediaViewerPath` as for FileReadScope::forDocument.
bool programAllowsFileRead(const std::string& documentAddress, const std::string& address, const std::string& mediaViewerPath);

}  // namespace orvelle
