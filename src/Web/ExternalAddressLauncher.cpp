/*
 * Checks every address a page asks to open in a fixed order: a click, then an allowed scheme, then
 * a free launch slot; each refusal is logged at most once per window.
 */
#include "Web/ExternalAddressLauncher.h"

#include "Web/AddressHost.h"

namespace orvelle {

ExternalAddressLauncher::ExternalAddressLauncher(UrlOpener& opener, Scheduler& scheduler) : opener_(opener), scheduler_(scheduler) {}

bool ExternalAddressLauncher::isAllowedScheme(const std::string& address) {
  const auto scheme = addressScheme(address);
  if (!scheme) return false;
  if (*scheme == "mailto") return true;
  // A web address needs a host: "https:foo" is not one.
  return (*scheme == "http" || *scheme == "https") && addressHost(address).has_value();
}

ExternalAddressLauncher::Outcome ExternalAddressLauncher::open(const std::string& address, bool userGesture) {
  if (!userGesture) {
    logRefusal(address, "the page asked without a click");
    return Outcome::notClickedByThePerson;
  }
  if (!isAllowedScheme(address)) {
    logRefusal(address, "only web and mail addresses leave the wallpaper");
    return Outcome::schemeNotAllowed;
  }
  // The first free slot is taken; with all three in use, the page must wait until the earliest
  // scheduled release runs, a window after that slot's launch.
  std::size_t slot = 0;
  while (slot < slotInUse_.size() && slotInUse_[slot]) ++slot;
  if (slot == slotInUse_.size()) {
    logRefusal(address, "too many addresses opened in the last minute");
    return Outcome::tooMany;
  }
  slotInUse_[slot] = true;
  slotRelease_[slot] = scheduler_.scheduleAfter(launchWindow, SchedulerClock::monotonic, [this, slot] { slotInUse_[slot] = false; });
  log_.info("opening " + address + " outside the wallpaper");
  opener_.open(address);
  return Outcome::opened;
}

void ExternalAddressLauncher::logRefusal(const std::string& address, const char* reason) {
  // A refusal inside the quiet window is still returned to the caller; only its log line is
  // dropped.
  if (refusalLogged_) return;
  refusalLogged_ = true;
  refusalQuiet_ = scheduler_.scheduleAfter(launchWindow, SchedulerClock::monotonic, [this] { refusalLogged_ = false; });
  // The address is the page's text: keep the line short.
  log_.error("refused to open " + address.substr(0, 200) + " outside the wallpaper: " + reason);
}

}  // namespace orvelle
