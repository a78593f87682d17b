/*
 * Manages the StillFrames folder under the application support directory. It can create the
 * folder, tell whether a path lies inside it, write a file into it atomically, prune entries by
 * name prefix, or delete the whole folder. Without a support directory, every operation is a no-op
 * or gives an error. writeAtomically does not create the folder, so create must have succeeded
 * first.
 */
#include "SystemWallpaper/StillFramesFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "Foundation/ApplicationIdentifier.h"

namespace orvelle {

namespace {

// The bundle identifier names the application's own folder.
constexpr const char* applicationFolderName = applicationIdentifier;

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace

StillFramesFolder::StillFramesFolder(std::optional<std::filesystem::path> applicationSupportDirectory) {
  if (applicationSupportDirectory) location_ = *applicationSupportDirectory / applicationFolderName / "StillFrames";
}

std::optional<std::string> StillFramesFolder::create() const {
  if (!location_) return std::string("no application support directory");
  std::error_code error;
  std::filesystem::create_directories(*location_, error);
  if (error) return location_->string() + ": " + error.message();
  // create_directories reports success when a file of that name is in the way.
  if (!std::filesystem::is_directory(*location_, error)) return location_->string() + ": not a directory";
  return std::nullopt;
}

// The check is purely lexical, with no symlink resolution. The added "/" keeps a sibling such as
// ".../StillFramesOld/a.png" out, and the folder itself does not count as inside. Example:
// ".../StillFrames/../x.png" normalizes to ".../x.png" and is not contained.
bool StillFramesFolder::contains(const std::filesystem::path& path) const {
  if (!location_) return false;
  const std::string folder = location_->lexically_normal().string() + "/";
  const std::string candidate = path.lexically_normal().string();
  return candidate.compare(0, folder.size(), folder) == 0;
}

std::optional<std::string> StillFramesFolder::writeAtomically(const std::string& name,
                                                              const std::vector<std::uint8_t>& bytes) const {
  if (!location_) return std::string("no still-frames folder");
  const std::string target = (*location_ / name).string();
  // A hidden temporary in the same folder keeps the rename on one filesystem.
  std::string temporary = (*location_ / ("." + name + ".XXXXXX")).string();
  const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return describe(temporary, errno);

  std::size_t written = 0;
  // Retries on EINTR and loops over short writes. A zero-byte write is treated as failure.
  while (written < bytes.size()) {
    const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      const int error = errno;
      ::close(descriptor);
      ::unlink(temporary.c_str());
      return describe(target, error);
    }
    written += static_cast<std::size_t>(result);
  }
  // The picture is meant to outlive a crash: its bytes reach the disk before its name does.
  if (::fchmod(descriptor, 0644) != 0 || ::fsync(descriptor) != 0) {
    const int error = errno;
    ::close(descriptor);
    ::unlink(temporary.c_str());
    return describe(target, error);
  }
  // close can report a deferred write error, which must stop the rename.
  if (::close(descriptor) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return describe(target, error);
  }
  // rename replaces any existing file of that name in one step.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return describe(target, error);
  }
  return std::nullopt;
}

// An empty prefix matches every name. If the folder is missing, nothing happens.
void StillFramesFolder::removeEntriesStartingWith(const std::string& prefix, const std::string& keep) const {
  if (!location_) return;
  std::error_code error;
  std::filesystem::directory_iterator entries(*location_, error);
  if (error) return;
  std::vector<std::filesystem::path> doomed;
  // Paths are collected first so that nothing is removed while the directory is being iterated.
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name != keep && name.compare(0, prefix.size(), prefix) == 0) doomed.push_back(entry.path());
  }
  for (const auto& path : doomed) std::filesystem::remove(path, error);
}

void StillFramesFolder::removeAll() const {
  if (!location_) return;
  std::error_code error;
  // The error_code overload keeps failures from throwing; they are dropped.
  std::filesystem::remove_all(*location_, error);
}

}  // namespace orvelle
