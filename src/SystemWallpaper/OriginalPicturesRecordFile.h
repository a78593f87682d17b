#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvelle {

// The record of the person's own desktop pictures, kept in a file of the
// program's own beside the still-frames folder:
// <application support>/<bundle identifier>/OriginalDesktopPictures.json.
//
// The preferences carry the same record, but they may not reach the disk (a
// settings file the person cannot write); this file is written and flushed
// before any picture is replaced, so a killed program still finds it at the
// next start.
class OriginalPicturesRecordFile {
 public:
  using Record = std::map<std::string, std::string>;

  // `applicationSupportDirectory` is none when the user has no such directory.
  explicit OriginalPicturesRecordFile(const std::optional<std::filesystem::path>& applicationSupportDirectory);

  [[nodiscard]] const std::optional<std::filesystem::path>& location() const { return location_; }

  // The record on disk: empty when there is no file. A file that cannot be
  // read or understood gives none, and `problem` says why.
  [[nodiscard]] std::optional<Record> read(std::string& problem) const;

  // Replaces the file with `record` (an empty record removes it): written to
  // a temporary file, flushed, renamed over the name, the folder flushed.
  // None on success, else what failed (the old file is then left as it was).
  [[nodiscard]] std::optional<std::string> write(const Record& record) const;

 private:
  std::optional<std::filesystem::path> location_;
};

}  // namespace orvelle
