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
// may be written differently). Any other data, and JSON text that is an object
// with a "$base64" member, is stored as {"$base64": "<standard base64>"}.
//
// The file is read once, at construction. A file that cannot be read or is not
// a JSON object gives an empty database and one error line, and is left as it
// is until the next write replaces it; that write keeps the old bytes as
// "defaults.json.unreadable" beside it. Each write replaces the whole file
// atomically (a temporary file in the same folder, flushed, renamed over it,
// the folder flushed), readable by the user alone.
class JsonFileUserDefaults final : public UserDefaults {
 public:
  // `$XDG_CONFIG_HOME/tech.brackwell.Orvelle/defaults.json`.
  static std::string standardPath();

  JsonFileUserDefaults();
  explicit JsonFileUserDefaults(std::string path);

  [[nodiscard]] std::optional<std::vector<std::uint8_t>> dataForKey(const std::string& key) const override;
  void setData(const std::string& key, std::vector<std::uint8_t> data) override;

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  void load();
  bool write(const std::string& text);

  std::string path_;
  // The file on disk could not be used: keep a copy of it beside the new one
  // at the first write, so hand-edited or damaged settings are never lost.
  bool keepUnusableFile_ = false;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  Logger log_{LogCategory::preferences};
};

}  // namespace orvelle
