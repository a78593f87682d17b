#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Services/AvailableUpdate.h"

namespace orvelle {

// What a search for a newer package found.
struct UpdateSearchResult {
  enum class Outcome { upToDate, updateAvailable, failed };
  // With failed: what kind of failure, so the person can be told in their words.
  enum class Failure { offline, other };
  Outcome outcome = Outcome::failed;
  std::optional<AvailableUpdate> update;  // with updateAvailable
  std::string failure;                    // with failed: the package system's words, for the log
  Failure failureKind = Failure::other;
};

// Why updates cannot work here.
struct UpdatesUnavailable {
  enum class Cause {
    notInstalledFromPackage,  // a build tree, a copied program, a removed package
    noPackageManager,         // PackageKit is not installed
    packageManagerUnreachable,  // no system bus, or it did not answer
  };
  Cause cause = Cause::packageManagerUnreachable;
  std::string detail;  // for the log
};

// Orvelle's own package in the system's package manager. Every completion
// runs on the main thread, at most once, and never after the object is gone.
class PackageUpdating {
 public:
  virtual ~PackageUpdating() = default;

  // Finds out, once, whether updates can work here: `completion` gets why
  // they cannot, or none when they can.
  virtual void determineAvailability(std::function<void(std::optional<UpdatesUnavailable>)> completion) = 0;

  // Refreshes the package lists, then looks for a newer version of Orvelle's
  // own package.
  virtual void findUpdate(std::function<void(UpdateSearchResult)> completion) = 0;

  // Installs `update`; the package manager verifies the repository signature
  // and asks for authorisation. `progress` gets 0...1 while it runs;
  // `completion` gets the failure, or none when the update is installed.
  virtual void install(const AvailableUpdate& update, std::function<void(double)> progress,
                       std::function<void(std::optional<std::string>)> completion) = 0;

  // Ends the search or installation under way (the package manager's
  // transaction is cancelled); its completion is never called.
  virtual void cancel() = 0;
};

}  // namespace orvelle
