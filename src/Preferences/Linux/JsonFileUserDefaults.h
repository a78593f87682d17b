#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "Foundation/Log.h"
#include "Preferences/UserDefaults.h"

namespace orvelle {

// The user defaults database as one JSON file: an object mapping each key to
// its value.
//
// Data that is itself JSON text (the preferences are) is stored as the JSON
// value it spells, so the file stays readable; reading it back gives the same
// JSON document in compact form (equal in meaning, while escapes such as "\/"
// may be written differently). Any other data, JSON text that is an object
// with a "$base64" member, and JSON nested too deep to walk safely, is stored
// as {"$base64": "<standard base64>"}.
//
// The file is read once, at construction, and only if it is a regular file
// (a symbolic link to one is followed); nothing at that name can make the
// read block. A linked dotfile stays linked: writes go through the link, but
// only through this user's own link to this user's own regular file in a
// folder of this user's, and only when that file held usable defaults (or
// was empty); any other link is left as it is for the whole run, as an
// unreadable file is.
// Whatever is there is never lost:
// - A file that was read but cannot be used (not a JSON object, nested too
//   deep, damaged data, or a value its reader could not decode) gives empty
//   or partial defaults and one error line; the first write keeps its bytes
//   as "defaults.json.unreadable" beside it (a hard link, else a copy) and
//   replaces it only once they are kept.
// - A file that cannot be read at all (no permission, not a regular file)
//   is left as it is for the whole run: changes stay in memory, and the first
//   write that cannot be saved says so once.
// Each write replaces the whole file atomically (a locked temporary file in
// the same folder, flushed, renamed over it, the folder flushed), readable by
// the user alone. Temporary files that interrupted writes left behind are
// removed at construction: only names of the exact form the writes use,
// "<file>.orvelle-write-XXXXXX", owned by the user, private and unlocked;
// every other file beside it is the person's and stays.
class JsonFileUserDefaults final : public UserDefaults {
 public:
  // `$XDG_CONFIG_HOME/tech.brackwell.Orvelle/defaults.json`.
  static std::string standardPath();

  JsonFileUserDefaults();
  explicit JsonFileUserDefaults(std::string path);

  [[nodiscard]] std::optional<std::vector<std::uint8_t>> dataForKey(const std::string& key) const override;
  void setData(const std::string& key, std::vector<std::uint8_t> data) override;
  void keepStoredDataBeforeReplacing(const std::string& key) override;

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  // What the next write may do to the file found at start.
  enum class FileState {
    replaceable,          // none, or one we can use: replace it
    keepBeforeReplacing,  // read but not usable: keep its bytes, then replace it
    leaveAlone,           // could not be read: never replace it in this run
  };

  void load();
  void readFileFoundAtStart();
  void removeStaleTemporaries();
  bool write(const std::string& text);
  bool keepFileFoundAtStart(std::string& failure);
  bool replaceAtomically(const std::string& destination, const std::string& text, std::string& failure);

  std::string path_;
  // The file written: `path_`, or the regular file a symbolic link there names.
  std::string targetPath_;
  FileState fileState_ = FileState::replaceable;
  // The bytes read at start, for a copy when a hard link to them is refused.
  std::string bytesAtStart_;
  // Whether `path_` is a symbolic link.
  bool linked_ = false;
  // Why the file is left alone, for the line a refused write logs.
  std::string leaveAloneReason_;
  bool refusedWriteLogged_ = false;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  Logger log_{LogCategory::preferences};
};

}  // namespace orvelle
