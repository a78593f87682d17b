#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// The file system path of a "file:" address, percent-decoded, with "." and
// ".." segments resolved and repeated slashes folded; none for other schemes,
// remote hosts, encoded slashes or NUL bytes. Query and fragment are dropped.
std::optional<std::string> filePathOfAddress(std::string_view address);

// The value of query parameter `name` in `address`, percent-decoded ("+" is
// left as it is), or none.
std::optional<std::string> queryParameter(std::string_view address, std::string_view name);

// What a page loaded from a file may read of the person's files: its own
// folder and everything below it and, for the built-in media viewer, the one
// video or picture it was asked to show. A wallpaper page is untrusted code,
// so every other local file is refused.
class FileReadScope {
 public:
  // The scope of the document at `documentAddress`; none when it is not a file
  // (a web page reads no local file at all). `mediaViewerPath` is where the
  // built-in viewer page lives: a document there may also read the file its
  // "media" parameter names.
  static std::optional<FileReadScope> forDocument(std::string_view documentAddress, std::string_view mediaViewerPath);

  // Whether the document may load the file at `address` (a "file:" address).
  [[nodiscard]] bool allowsAddress(std::string_view address) const;
  [[nodiscard]] bool allowsPath(std::string_view path) const;

  [[nodiscard]] const std::string& folder() const { return folder_; }
  [[nodiscard]] const std::optional<std::string>& mediaFile() const { return mediaFile_; }

 private:
  // Ends with "/".
  std::string folder_;
  std::optional<std::string> mediaFile_;
};

}  // namespace orvelle
