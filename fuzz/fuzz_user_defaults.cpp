// Feeds arbitrary bytes to the user defaults database as the file it finds at
// start, then runs the program's whole read-write path over it: load the
// preferences, change one, open the file again, store arbitrary data beside
// them and open it once more. Checks that nothing crashes, that every change
// reads back, and that a file that could not be used is kept byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Log.h"
#include "Preferences/Linux/JsonFileUserDefaults.h"
#include "Preferences/PreferencesStore.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string& scratchFolder() {
  static const std::string folder = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/orvelle-fuzz-defaults-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

// Same meaning: equal bytes, or JSON text that parses to an equal value.
bool sameData(const std::vector<std::uint8_t>& stored, const std::vector<std::uint8_t>& readBack) {
  if (stored == readBack) return true;
  const auto a = nlohmann::json::parse(stored.begin(), stored.end(), nullptr, false);
  const auto b = nlohmann::json::parse(readBack.begin(), readBack.end(), nullptr, false);
  return !a.is_discarded() && !b.is_discarded() && a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  setLogSink(nullptr);
  const std::string path = scratchFolder() + "/defaults.json";
  const std::string kept = path + ".unreadable";
  unlink(kept.c_str());
  const std::string original(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << original;
  }
  chmod(path.c_str(), 0600);

  WallpaperPreferences changed;
  {
    JsonFileUserDefaults defaults(path);
    PreferencesStore store(defaults);
    store.modifyPreferences([](WallpaperPreferences& preferences) { preferences.userPaused = !preferences.userPaused; });
    changed = store.preferences();
  }
  // Whatever was there and could not be used is kept exactly.
  if (access(kept.c_str(), F_OK) == 0 && readAll(kept) != original) __builtin_trap();

  const std::vector<std::uint8_t> extra(data, data + size);
  {
    JsonFileUserDefaults defaults(path);
    if (!(PreferencesStore(defaults).preferences() == changed)) __builtin_trap();
    defaults.setData("fuzz.extra", extra);
    const auto readBack = defaults.dataForKey("fuzz.extra");
    if (!readBack || !sameData(extra, *readBack)) __builtin_trap();
  }
  JsonFileUserDefaults reopened(path);
  if (!(PreferencesStore(reopened).preferences() == changed)) __builtin_trap();
  const auto readBack = reopened.dataForKey("fuzz.extra");
  if (!readBack || !sameData(extra, *readBack)) __builtin_trap();
  return 0;
}
