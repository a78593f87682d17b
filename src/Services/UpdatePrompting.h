#pragma once

#include <functional>
#include <string>

#include "Services/AvailableUpdate.h"

namespace orvelle {

// The windows the update service shows the person. One at a time: each call
// replaces what was shown before.
class UpdatePrompting {
 public:
  virtual ~UpdatePrompting() = default;

  // Names the installed and the new version and offers "Install" and "Not Now";
  // `answer` gets true for "Install", false for "Not Now" or a closed window.
  virtual void askToInstall(const AvailableUpdate& update, std::function<void(bool)> answer) = 0;
  // Installation progress, 0...1.
  virtual void showProgress(const AvailableUpdate& update, double fraction) = 0;
  // The new version is installed; `answer` gets true when the person wants to
  // restart into it now.
  virtual void offerRestart(const AvailableUpdate& update, std::function<void(bool)> answer) = 0;
  // A check the person asked for found nothing newer.
  virtual void showUpToDate(const std::string& installedVersion) = 0;
  // A check or installation the person asked for did not succeed.
  virtual void showFailure(const std::string& message) = 0;
};

// A desktop notification that an update is ready; activating it calls `onActivated`.
class UpdateNotifying {
 public:
  virtual ~UpdateNotifying() = default;
  virtual void notifyUpdateAvailable(const AvailableUpdate& update, std::function<void()> onActivated) = 0;
};

// Ends this process and starts the installed program in its place.
class ApplicationRestarting {
 public:
  virtual ~ApplicationRestarting() = default;
  virtual void restart() = 0;
};

}  // namespace orvelle
