#pragma once

#include <array>
#include <string>

#include "Foundation/Log.h"
#include "Foundation/Scheduler.h"
#include "Web/UrlOpener.h"

namespace orvelle {

// The one way out of the wallpaper: hands an address to the desktop only when
// the person clicked it, only for web and mail addresses, and only a few times a
// minute. A page is untrusted code; it can script clicks, but not these.
// Shared by every display's renderer, so the limit holds across displays.
class ExternalAddressLauncher {
 public:
  static constexpr int maximumLaunchesPerWindow = 3;
  static constexpr Duration launchWindow = std::chrono::seconds(60);

  enum class Outcome { opened, notClickedByThePerson, schemeNotAllowed, tooMany };

  // `opener` and `scheduler` must outlive the launcher.
  ExternalAddressLauncher(UrlOpener& opener, Scheduler& scheduler);
  ExternalAddressLauncher(const ExternalAddressLauncher&) = delete;
  ExternalAddressLauncher& operator=(const ExternalAddressLauncher&) = delete;

  // `userGesture`: the engine says the person's own input caused this.
  Outcome open(const std::string& address, bool userGesture);

  // http, https and mailto.
  static bool isAllowedScheme(const std::string& address);

 private:
  void logRefusal(const std::string& address, const char* reason);

  UrlOpener& opener_;
  Scheduler& scheduler_;
  Logger log_{LogCategory::webrendering};
  // One slot per launch in the current window; a slot frees itself a window later.
  std::array<bool, maximumLaunchesPerWindow> slotInUse_{};
  // A page that keeps trying would flood the log: one refusal line per window.
  bool refusalLogged_ = false;
  ScheduledTaskHandle refusalQuiet_;
  std::array<ScheduledTaskHandle, maximumLaunchesPerWindow> slotRelease_;
};

}  // namespace orvelle
