/*
 * Wraps an Observable of WallpaperPreferences and passes set, modify, one-shot and ongoing
 * observation straight through to it. It counts modifyPreferences() calls, so tests can tell
 * in-place changes from whole assignments.
 */
#pragma once

#include <functional>
#include <utility>

#include "Foundation/Observable.h"
#include "Preferences/PreferencesProviding.h"

namespace orvelle::testing {

// In-memory preferences with the store's observation semantics: an equal
// assignment is silent, an in-place change always notifies.
class FakePreferencesProvider final : public PreferencesProviding {
 public:
  FakePreferencesProvider() = default;
  // Seeds the observable at construction, before any subscriber can exist.
  explicit FakePreferencesProvider(WallpaperPreferences initial) : preferences_(std::move(initial)) {}

  [[nodiscard]] const WallpaperPreferences& preferences() const override { return preferences_.get(); }
  // Whole assignments are not counted in modifyCount.
  void setPreferences(const WallpaperPreferences& preferences) override { preferences_.set(preferences); }
  void modifyPreferences(const std::function<void(WallpaperPreferences&)>& change) override {
    ++modifyCount;
    preferences_.modify(change);
  }
  [[nodiscard]] Subscription observeNextChange(std::function<void()> onChange) override {
    return preferences_.observeNextChange(std::move(onChange));
  }
  [[nodiscard]] Subscription subscribe(std::function<void()> onChange) override {
    return preferences_.subscribe(std::move(onChange));
  }

  // Convenience for tests: one in-place change.
  void change(const std::function<void(WallpaperPreferences&)>& mutate) { modifyPreferences(mutate); }

  int modifyCount = 0;

 private:
  Observable<WallpaperPreferences> preferences_{WallpaperPreferences{}};
};

}  // namespace orvelle::testing
