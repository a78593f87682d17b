#pragma once

#include <cstdint>
#include <functional>

#include "Foundation/Observable.h"
#include "Foundation/Subscription.h"
#include "Preferences/PreferencesProviding.h"
#include "Services/LaunchAtLoginConfigurator.h"

namespace orvelle {

// The General pane's switches without a window. Each preference switch shows
// the stored field and writes only that field; the launch-at-login switch shows
// what the system says, read again whenever the pane is shown and after every change.
class GeneralPaneModel {
 public:
  // Both must outlive the model. `canSetDesktopPictures`: whether this
  // desktop has a picture Orvelle knows how to set.
  GeneralPaneModel(PreferencesProviding& preferencesProvider, LaunchAtLoginConfigurator& launchAtLoginConfigurator,
                   bool canSetDesktopPictures = true);
  GeneralPaneModel(const GeneralPaneModel&) = delete;
  GeneralPaneModel& operator=(const GeneralPaneModel&) = delete;

  void paneShown();

  [[nodiscard]] bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
  // Registers or unregisters, then shows the real status, whatever it became.
  void setLaunchAtLoginEnabled(bool enabled);

  // The preference switches: each reads and writes its own field.
  enum class Switch { menuBarIconVisible, pauseInLowPowerMode, pauseWhenOnBattery, synchronizeSystemWallpaper };
  // A switch the desktop cannot honour shows off, cannot be changed and
  // leaves the stored field as it was.
  [[nodiscard]] bool isOn(Switch preference) const;
  void set(Switch preference, bool on);
  [[nodiscard]] bool isAvailable(Switch preference) const;
  // What the Desktop Integration section says below its switch.
  [[nodiscard]] const char* desktopIntegrationFooter() const;

  // Told after anything the pane shows may have changed.
  [[nodiscard]] Subscription subscribe(std::function<void()> onChange) { return changes_.subscribe(std::move(onChange)); }

 private:
  void readLaunchAtLoginStatus();
  void changed() { changes_.set(changes_.get() + 1); }

  PreferencesProviding& preferencesProvider_;
  LaunchAtLoginConfigurator& launchAtLoginConfigurator_;
  bool canSetDesktopPictures_;
  bool launchAtLoginEnabled_ = false;
  Observable<std::uint64_t> changes_{0};
  Subscription preferencesObservation_;
};

}  // namespace orvelle
