#include "Preferences/PreferencesStore.h"

#include <exception>
#include <string>

namespace orvelle {

PreferencesStore::PreferencesStore(UserDefaults& userDefaults) : userDefaults_(userDefaults) {
  const std::string key(preferencesDefaultsKey);
  if (auto data = userDefaults_.dataForKey(key)) {
    const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    std::string why;
    if (auto stored = WallpaperPreferences::fromJson(text, why)) {
      preferences_.setSilently(std::move(*stored));
    } else {
      // The defaults stand in, but the person's stored settings (an address
      // typed by hand, say) must not vanish without a word at the next change.
      log_.error("could not decode the stored preferences, using the defaults: " + why);
      userDefaults_.keepStoredDataBeforeReplacing(key);
    }
  }
}

void PreferencesStore::setPreferences(const WallpaperPreferences& preferences) {
  if (preferences == preferences_.get()) return;
  // Persist inside the mutation so that observers told of the change find it stored.
  preferences_.modify([&](WallpaperPreferences& value) {
    value = preferences;
    persist(value);
  });
}

void PreferencesStore::modifyPreferences(const std::function<void(WallpaperPreferences&)>& change) {
  preferences_.modify([&](WallpaperPreferences& value) {
    const WallpaperPreferences before = value;
    change(value);
    if (!(value == before)) persist(value);
  });
}

Subscription PreferencesStore::observeNextChange(std::function<void()> onChange) {
  return preferences_.observeNextChange(std::move(onChange));
}

Subscription PreferencesStore::subscribe(std::function<void()> onChange) { return preferences_.subscribe(std::move(onChange)); }

void PreferencesStore::persist(const WallpaperPreferences& value) {
  std::string text;
  try {
    text = value.jsonText();
  } catch (const std::exception& error) {
    // Nothing is written; the value in memory stays and goes out with the next change.
    log_.error(std::string("failed to persist preferences: ") + error.what());
    return;
  }
  userDefaults_.setData(std::string(preferencesDefaultsKey), std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace orvelle
