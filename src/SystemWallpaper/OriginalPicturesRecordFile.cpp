/*
 * Keeps a string-to-string record as a JSON object file under the application support directory.
 * read treats a missing location, a missing file, or a non-folder on the path as an empty record.
 * It refuses a symlink, a non-regular file, invalid JSON, or any non-string entry. write either
 * removes the file, for an empty record, or writes a hidden temporary file, flushes it, renames it
 * over the name and flushes the folder.
 */
#include "SystemWallpaper/OriginalPicturesRecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Foundation/ApplicationIdentifier.h"

namespace orvelle {

namespace {

constexpr const char* fileName = "OriginalDesktopPictures.json";

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Loops over short writes and retries on EINTR. A zero-byte write counts as failure so the loop
// cannot spin forever.
bool writeAll(int descriptor, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t result = ::write(descriptor, text.data() + written, text.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return false;
    written += static_cast<std::size_t>(result);
  }
  return true;
}

}  // namespace

OriginalPicturesRecordFile::OriginalPicturesRecordFile(const std::optional<std::filesystem::path>& applicationSupportDirectory) {
  if (applicationSupportDirectory) location_ = *applicationSupportDirectory / applicationIdentifier / fileName;
}

std::optional<OriginalPicturesRecordFile::Record> OriginalPicturesRecordFile::read(std::string& problem) const {
  if (!location_) return Record{};
  std::error_code error;
  // symlink_status does not follow a link, so a symlink at the location is refused below as not a
  // regular file.
  const auto status = std::filesystem::symlink_status(*location_, error);
  if (status.type() == std::filesystem::file_type::not_found) return Record{};
  if (error) {
    // No folder on the way (a file in its place) means no record either.
    if (error == std::errc::not_a_directory) return Record{};
    problem = location_->string() + ": " + error.message();
    return std::nullopt;
  }
  if (status.type() != std::filesystem::file_type::regular) {
    problem = location_->string() + " is not a regular file";
    return std::nullopt;
  }
  std::ifstream file(*location_, std::ios::binary);
  if (!file) {
    problem = describe(location_->string(), errno);
    return std::nullopt;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // With exceptions off, bad JSON yields a discarded value. That is not an object, so it is caught
  // by the next check.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) {
    problem = location_->string() + " is not a JSON object";
    return std::nullopt;
  }
  Record record;
  // A single non-string value rejects the whole file instead of loading part of it.
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string()) {
      problem = location_->string() + ": the entry " + key + " is not text";
      return std::nullopt;
    }
    record[key] = value.get<std::string>();
  }
  return record;
}

std::optional<std::string> OriginalPicturesRecordFile::write(const Record& record) const {
  // With nowhere to write, an empty record counts as success because there is nothing to remove.
  if (!location_) return record.empty() ? std::nullopt : std::optional<std::string>("no application support directory");
  const std::filesystem::path folder = location_->parent_path();
  if (record.empty()) {
    // A file that is already gone (ENOENT) counts as removed.
    if (::unlink(location_->c_str()) != 0 && errno != ENOENT) return describe(location_->string(), errno);
  } else {
    std::string text;
    try {
      // dump throws on strings that are not valid UTF-8.
      text = nlohmann::json(record).dump(2) + "\n";
    } catch (const std::exception& failure) {
      // Text that is not UTF-8 cannot be kept, and so cannot be given back.
      return location_->string() + ": " + failure.what();
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return folder.string() + ": " + error.message();
    // The hidden temporary sits in the same folder so that rename stays on one filesystem.
    // mkostemp fills in the XXXXXX in place, so the string must be writable.
    std::string temporary = (folder / ("." + std::string(fileName) + ".XXXXXX")).string();
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return describe(temporary, errno);
    if (!writeAll(descriptor, text) || ::fchmod(descriptor, 0600) != 0 || ::fsync(descriptor) != 0) {
      // errno is saved before close and unlink can overwrite it.
      const int failure = errno;
      ::close(descriptor);
      ::unlink(temporary.c_str());
      return describe(location_->string(), failure);
    }
    // close can report a deferred write error; rename then replaces the old file in one step.
    if (::close(descriptor) != 0 || ::rename(temporary.c_str(), location_->c_str()) != 0) {
      const int failure = errno;
      ::unlink(temporary.c_str());
      return describe(location_->string(), failure);
    }
  }
  // The new name (or its absence) reaches the disk before anything relies on it.
  const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // After a removal the folder may not exist at all, so failing to open it is only reported when a
  // file was written.
  if (folderDescriptor < 0) return record.empty() ? std::nullopt : std::optional<std::string>(describe(folder.string(), errno));
  const bool synced = ::fsync(folderDescriptor) == 0;
  const int failure = errno;
  ::close(folderDescriptor);
  // As with opening, a failed folder flush only counts when a file was written.
  if (!synced && !record.empty()) return describe(folder.string(), failure);
  return std::nullopt;
}

}  // namespace orvelle
