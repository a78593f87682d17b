// Opens the defaults database at argv[1] the way the program does at start,
// prints the preferences it found, changes one (toggles userPaused) and exits.
// Its log lines go to stderr, one a line. The damaged-file tests run it as a
// separate process, as root or as an ordinary user, so a crash or a hang is a
// failed case rather than a lost test run.
#include <cstdio>

#include "Preferences/Linux/JsonFileUserDefaults.h"
#include "Preferences/PreferencesStore.h"

namespace {

class StandardErrorSink final : public orvelle::LogSink {
 public:
  void write(const orvelle::LogRecord& record) override {
    std::fprintf(stderr, "%s\n", record.message.c_str());
    std::fflush(stderr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  StandardErrorSink sink;
  orvelle::setLogSink(&sink);
  orvelle::JsonFileUserDefaults defaults(argv[1]);
  orvelle::PreferencesStore store(defaults);
  std::printf("loaded %s\n", store.preferences().jsonText().c_str());
  std::fflush(stdout);
  store.modifyPreferences([](orvelle::WallpaperPreferences& preferences) { preferences.userPaused = !preferences.userPaused; });
  std::printf("changed %s\n", store.preferences().jsonText().c_str());
  orvelle::setLogSink(nullptr);
  return 0;
}
