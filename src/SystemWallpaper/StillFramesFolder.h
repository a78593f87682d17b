#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// The folder that holds one still-frame PNG per display:
// <application support>/<bundle identifier>/StillFrames.
class StillFramesFolder {
 public:
  // `applicationSupportDirectory` is none when the user has no such directory.
  explicit StillFramesFolder(std::optional<std::filesystem::path> applicationSupportDirectory);

  // The folder's path, none without an application support directory.
  [[nodiscard]] const std::optional<std::filesystem::path>& location() const { return location_; }

  // Creates the folder with its parents; none on success, else what failed.
  [[nodiscard]] std::optional<std::string> create() const;

  // Whether `path` lies inside the folder.
  [[nodiscard]] bool contains(const std::filesystem::path& path) const;

  // Writes `bytes` to `name` in the folder through a temporary file, flushed
  // and renamed over the name, so the file is complete or absent. Returns none
  // on success, else what failed.
  [[nodiscard]] std::optional<std::string> writeAtomically(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

  // Removes every entry whose name starts with `prefix`, except `keep`.
  // Failures are ignored.
  void removeEntriesStartingWith(const std::string& prefix, const std::string& keep) const;

  // Removes the folder with everything in it; failures are ignored.
  void removeAll() const;

 private:
  std::optional<std::filesystem::path> location_;
};

}  // namespace orvelle
