#pragma once

#include <string_view>

#include "Foundation/Log.h"
#include "Foundation/Observable.h"
#include "Preferences/PreferencesProviding.h"
#include "Preferences/UserDefaults.h"

namespace orvelle {

// The user defaults key of the stored preferences: the log subsystem followed
// by ".preferences". A fixed text, never derived at run time.
inline constexpr std::string_view preferencesDefaultsKey = "tech.brackwell.orvelle.preferences";
static_assert(preferencesDefaultsKey.substr(0, logSubsystem.size()) == logSubsystem &&
              preferencesDefaultsKey.substr(logSubsystem.size()) == ".preferences");

// Owns the one current preferences value: loaded from the user defaults at
// construction, written back as JSON whenever it changes.
class PreferencesStore final : public PreferencesProviding {
 public:
  // Loads the stored value; falls back to the defaults when there is none or
  // it cannot be decoded (logged, and the stored bytes are kept aside before
  // the first change replaces them). Writes nothing.
  explicit PreferencesStore(UserDefaults& userDefaults);

  [[nodiscard]] const WallpaperPreferences& preferences() const override { return preferences_.get(); }
  void setPreferences(const WallpaperPreferences& preferences) override;
  void modifyPreferences(const std::function<void(WallpaperPreferences&)>& change) override;
  [[nodiscard]] Subscription observeNextChange(std::function<void()> onChange) override;
  [[nodiscard]] Subscription subscribe(std::function<void()> onChange) override;

 private:
  void persist(const WallpaperPreferences& value);

  Observable<WallpaperPreferences> preferences_;
  UserDefaults& userDefaults_;
  Logger log_{LogCategory::preferences};
};

}  // namespace orvelle
