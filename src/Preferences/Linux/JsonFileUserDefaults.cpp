#include "Preferences/Linux/JsonFileUserDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Foundation/JsonReader.h"
#include "Platform/GLibHandles.h"
#include "Platform/XdgPaths.h"

namespace orvelle {

namespace {

constexpr const char* base64Member = "$base64";
constexpr const char* base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
// A write's temporary file is "<file>.orvelle-write-" and six letters or
// digits (g_mkstemp's), locked while written. Only names of exactly this form
// are ever removed as left over: anything else beside the file is the
// person's own.
constexpr std::string_view temporaryMarker = ".orvelle-write-";
constexpr std::size_t temporarySuffixLength = 6;
constexpr const char* temporarySuffixCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string temporaryTemplate(const std::string& targetPath) {
  return targetPath + std::string(temporaryMarker) + std::string(temporarySuffixLength, 'X');
}

bool isTemporaryName(const std::string& name, const std::string& targetName) {
  const std::string prefix = targetName + std::string(temporaryMarker);
  if (name.size() != prefix.size() + temporarySuffixLength || name.compare(0, prefix.size(), prefix) != 0) return false;
  return name.find_first_not_of(temporarySuffixCharacters, prefix.size()) == std::string::npos;
}

using Json = nlohmann::ordered_json;

std::string errnoText(int error) { return std::strerror(error); }

// Every stored value sits one level below the file's own object, so a value
// may nest one level less than a document may.
constexpr std::size_t maximumValueDepth = maximumJsonNestingDepth - 1;

// The JSON value `data` spells, when storing it as that value loses nothing
// of its meaning; none otherwise.
std::optional<Json> jsonValueOf(const std::vector<std::uint8_t>& data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // Deeper values would make the file one that cannot be read back safely.
  if (!jsonNestingIsWithin(text, maximumValueDepth)) return std::nullopt;
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  if (value.is_object() && value.contains(base64Member)) return std::nullopt;
  // Numbers beyond a double's range parse to infinity and would be written as null.
  Json again = Json::parse(value.dump(), nullptr, false);
  if (again.is_discarded() || again != value) return std::nullopt;
  return value;
}

bool isCleanBase64(const Json& encoded) {
  if (!encoded.is_string()) return false;
  const std::string& text = encoded.get_ref<const std::string&>();
  // g_base64_decode skips what is not base64; insist on a clean encoding instead.
  return text.size() % 4 == 0 && text.find_first_not_of(base64Alphabet) == std::string::npos;
}

bool isWrappedData(const Json& value) { return value.is_object() && value.contains(base64Member); }

bool writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

enum class ReadResult { missing, read, unreadable };

// Reads `path` only when it is a regular file (after following symbolic
// links). A FIFO or a device is refused before it is opened, and the open
// itself never blocks, should the name change to one in between.
ReadResult readRegularFile(const std::string& path, std::string& bytes, std::string& failure) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return ReadResult::missing;
    failure = errnoText(errno);
    return ReadResult::unreadable;
  }
  if (!S_ISREG(info.st_mode)) {
    failure = "not a regular file";
    return ReadResult::unreadable;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::missing;
    failure = errnoText(errno);
    return ReadResult::unreadable;
  }
  ReadResult result = ReadResult::read;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    failure = "not a regular file";
    result = ReadResult::unreadable;
  }
  char buffer[65536];
  while (result == ReadResult::read) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errnoText(errno);
      result = ReadResult::unreadable;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return result;
}

// A temporary file beside `targetPath`, open for writing and locked (flock)
// for as long as the descriptor stays open, so that a start-up cleanup can
// tell a write in progress from one that was interrupted.
int createLockedTemporary(const std::string& targetPath, std::string& temporary) {
  temporary = temporaryTemplate(targetPath);
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) flock(fd, LOCK_EX);
  return fd;
}

// A name beside `targetPath` that no file has right now.
std::string freeTemporaryName(const std::string& targetPath) {
  std::string name = temporaryTemplate(targetPath);
  const int fd = g_mkstemp_full(name.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  close(fd);
  g_unlink(name.c_str());
  return name;
}

void flushFolder(const std::string& folder) {
  // A rename is durable only once the folder itself is flushed.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
}

// Why a write must not go through the symbolic link at `link`, or none when
// it may; `target` receives the file it names. A dotfile kept elsewhere may
// be linked here, but only this user's own link to this user's own regular
// file, in a folder of this user's, is written through: never a link someone
// else placed, nor one to a system file, a device or another user's file.
std::optional<std::string> linkRefusal(const std::string& link, std::string& target) {
  struct stat linkInfo {};
  if (lstat(link.c_str(), &linkInfo) != 0 || !S_ISLNK(linkInfo.st_mode)) return "is no longer a symbolic link";
  const uid_t user = geteuid();
  if (linkInfo.st_uid != user) return "is a symbolic link made by another user (uid " + std::to_string(linkInfo.st_uid) + ")";
  GCharPtr named(g_file_read_link(link.c_str(), nullptr));
  const std::string shown = named ? named.get() : "?";
  char* resolved = realpath(link.c_str(), nullptr);
  if (!resolved) return "is a symbolic link to " + shown + ", which cannot be followed: " + errnoText(errno);
  target = resolved;
  std::free(resolved);
  struct stat info {};
  if (lstat(target.c_str(), &info) != 0) return "is a symbolic link to " + target + ": " + errnoText(errno);
  if (!S_ISREG(info.st_mode)) return "is a symbolic link to " + target + ", which is not a regular file";
  if (info.st_uid != user)
    return "is a symbolic link to " + target + ", which belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  GCharPtr folder(g_path_get_dirname(target.c_str()));
  struct stat folderInfo {};
  if (stat(folder.get(), &folderInfo) != 0 || folderInfo.st_uid != user) {
    return "is a symbolic link to " + target + ", in a folder that belongs to another user";
  }
  return std::nullopt;
}

}  // namespace

std::string JsonFileUserDefaults::standardPath() { return xdg::applicationConfigDirectory() / "defaults.json"; }

JsonFileUserDefaults::JsonFileUserDefaults() : JsonFileUserDefaults(standardPath()) {}

JsonFileUserDefaults::JsonFileUserDefaults(std::string path) : path_(std::move(path)), targetPath_(path_) { load(); }

void JsonFileUserDefaults::load() {
  // A dotfile kept elsewhere and linked here stays linked: writes go to the
  // file the link names, when it is safe to write there.
  struct stat linkInfo {};
  std::optional<std::string> refusal;
  if (lstat(path_.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    linked_ = true;
    std::string target;
    refusal = linkRefusal(path_, target);
    if (!refusal) targetPath_ = target;
  }
  removeStaleTemporaries();
  if (refusal) {
    // Read if it can be, but never written: what it names is not ours to replace.
    leaveAloneReason_ = *refusal;
    log_.error("the user defaults " + path_ + " " + *refusal + "; it is never written through, changes are kept in memory only");
  }
  readFileFoundAtStart();
  if (refusal) {
    fileState_ = FileState::leaveAlone;
  } else if (linked_ && fileState_ == FileState::keepBeforeReplacing && bytesAtStart_.empty()) {
    // An empty file linked as a new dotfile: nothing in it to keep.
    fileState_ = FileState::replaceable;
  } else if (linked_ && fileState_ == FileState::keepBeforeReplacing) {
    // Through a link only a file that holds our defaults is ever replaced:
    // what else it names may be anything, and copies of it stay out of its folder.
    fileState_ = FileState::leaveAlone;
    leaveAloneReason_ = "is a symbolic link to " + targetPath_ + ", which does not hold usable defaults";
    log_.error("the user defaults " + path_ + " " + leaveAloneReason_ + "; it is never written through, changes are kept in memory only");
  }
}

void JsonFileUserDefaults::readFileFoundAtStart() {
  std::string bytes;
  std::string failure;
  switch (readRegularFile(targetPath_, bytes, failure)) {
    case ReadResult::missing:
      // No file yet is the first start, not a failure.
      return;
    case ReadResult::unreadable:
      log_.error("could not read the user defaults " + path_ + ": " + failure +
                 "; starting with empty defaults, keeping changes in memory only and leaving the file as it is");
      fileState_ = FileState::leaveAlone;
      if (leaveAloneReason_.empty()) leaveAloneReason_ = "could not be read at start and is left as it is";
      return;
    case ReadResult::read:
      break;
  }
  bytesAtStart_ = std::move(bytes);
  // The parser walks without recursion, but writing a value out again and
  // comparing values recurse: refuse what nests deeper than that can take.
  const bool shallow = jsonNestingIsWithin(bytesAtStart_);
  Json parsed = shallow ? Json::parse(bytesAtStart_, nullptr, false) : Json(Json::value_t::discarded);
  if (parsed.is_discarded() || !parsed.is_object()) {
    const std::string what = shallow ? "are not a JSON object" : "nest deeper than " + std::to_string(maximumJsonNestingDepth) + " levels";
    log_.error("the user defaults " + path_ + " " + what + "; starting with empty defaults and leaving the file as it is until the next change");
    fileState_ = FileState::keepBeforeReplacing;
    return;
  }
  values_ = std::move(parsed);
  for (const auto& [key, value] : values_.items()) {
    if (isWrappedData(value) && !isCleanBase64(value[base64Member])) {
      log_.error("the user defaults " + path_ + " hold damaged data under \"" + key +
                 "\", read as none; the file is kept as it is until the next change");
      fileState_ = FileState::keepBeforeReplacing;
    }
  }
}

void JsonFileUserDefaults::removeStaleTemporaries() {
  GCharPtr folder(g_path_get_dirname(targetPath_.c_str()));
  GCharPtr base(g_path_get_basename(targetPath_.c_str()));
  DIR* directory = opendir(folder.get());
  if (!directory) return;
  int removed = 0;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (!isTemporaryName(name, base.get())) continue;
    const std::string path = std::string(folder.get()) + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // Ours is a regular file of this user's, readable by nobody else (as
    // g_mkstemp makes it). A writer holds it locked until it has renamed it;
    // an unlocked one was left by a write that never finished.
    const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 07177) == 0;
    if (ours && flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(path.c_str()) == 0) ++removed;
    close(fd);
  }
  closedir(directory);
  if (removed > 0) {
    log_.info("removed " + std::to_string(removed) + " temporary files left by interrupted writes of the user defaults");
  }
}

std::optional<std::vector<std::uint8_t>> JsonFileUserDefaults::dataForKey(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  const Json& value = *it;
  if (isWrappedData(value)) {
    const Json& encoded = value[base64Member];
    if (!isCleanBase64(encoded)) return std::nullopt;
    const std::string& text = encoded.get_ref<const std::string&>();
    gsize length = 0;
    guchar* decoded = g_base64_decode(text.c_str(), &length);
    std::vector<std::uint8_t> data(decoded, decoded + length);
    g_free(decoded);
    return data;
  }
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void JsonFileUserDefaults::setData(const std::string& key, std::vector<std::uint8_t> data) {
  if (auto value = jsonValueOf(data)) {
    values_[key] = std::move(*value);
  } else {
    GCharPtr encoded(g_base64_encode(data.data(), data.size()));
    values_[key] = Json::object({{base64Member, std::string(encoded.get())}});
  }
  write(values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

void JsonFileUserDefaults::keepStoredDataBeforeReplacing(const std::string& key) {
  if (fileState_ == FileState::replaceable && values_.contains(key)) fileState_ = FileState::keepBeforeReplacing;
}

bool JsonFileUserDefaults::write(const std::string& text) {
  if (fileState_ == FileState::leaveAlone) {
    if (!refusedWriteLogged_) {
      log_.error("not saving the user defaults: " + path_ + " " + leaveAloneReason_ + "; changes are kept until Orvelle quits");
      refusedWriteLogged_ = true;
    }
    return false;
  }
  if (linked_) {
    // The link or what it names may have changed since the start.
    std::string target;
    auto refusal = linkRefusal(path_, target);
    if (!refusal && target != targetPath_) refusal = "now names " + target + " instead of " + targetPath_;
    if (refusal) {
      fileState_ = FileState::leaveAlone;
      leaveAloneReason_ = *refusal;
      log_.error("not saving the user defaults: " + path_ + " " + *refusal + "; changes are kept until Orvelle quits");
      refusedWriteLogged_ = true;
      return false;
    }
  }
  GCharPtr folder(g_path_get_dirname(targetPath_.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    log_.error("could not create the folder " + std::string(folder.get()) + " for the user defaults: " + errnoText(errno));
    return false;
  }
  if (fileState_ == FileState::keepBeforeReplacing) {
    std::string failure;
    if (!keepFileFoundAtStart(failure)) {
      log_.error("could not keep the unreadable user defaults as " + targetPath_ + ".unreadable: " + failure +
                 "; leaving " + path_ + " as it is, changes are kept in memory");
      return false;
    }
    log_.info("kept the unreadable user defaults as " + targetPath_ + ".unreadable");
    fileState_ = FileState::replaceable;
    bytesAtStart_.clear();
  }
  std::string failure;
  if (!replaceAtomically(targetPath_, text, failure)) {
    log_.error("could not write the user defaults " + path_ + ": " + failure);
    return false;
  }
  return true;
}

bool JsonFileUserDefaults::keepFileFoundAtStart(std::string& failure) {
  const std::string kept = targetPath_ + ".unreadable";
  // A hard link keeps the file exactly as it is now. The kernel refuses one
  // to another user's file (fs.protected_hardlinks); then the bytes read at
  // start are copied instead. Either replaces an older kept file only once
  // the new one is complete.
  const std::string linked = freeTemporaryName(targetPath_);
  if (!linked.empty() && link(targetPath_.c_str(), linked.c_str()) == 0) {
    if (rename(linked.c_str(), kept.c_str()) == 0) {
      GCharPtr folder(g_path_get_dirname(kept.c_str()));
      flushFolder(folder.get());
      return true;
    }
    g_unlink(linked.c_str());
  }
  return replaceAtomically(kept, bytesAtStart_, failure);
}

bool JsonFileUserDefaults::replaceAtomically(const std::string& destination, const std::string& text, std::string& failure) {
  std::string temporary;
  const int fd = createLockedTemporary(targetPath_, temporary);
  if (fd < 0) {
    failure = errnoText(errno);
    return false;
  }
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  if (!ok) failure = errnoText(errno);
  if (ok && rename(temporary.c_str(), destination.c_str()) != 0) {
    ok = false;
    failure = errnoText(errno);
  }
  // Closing releases the lock, only after the rename.
  close(fd);
  if (!ok) {
    g_unlink(temporary.c_str());
    return false;
  }
  GCharPtr folder(g_path_get_dirname(destination.c_str()));
  flushFolder(folder.get());
  return true;
}

}  // namespace orvelle
