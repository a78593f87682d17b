#pragma once

#include <packagekit-glib2/packagekit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/GLibHandles.h"
#include "Services/PackageUpdating.h"

namespace orvelle {

// Orvelle's own package, as PackageKit sees it (libpackagekit-glib2 on the
// system bus). PackageKit's backend (APT on Debian) verifies the repository
// signatures, and polkit asks the person to authorise the installation.
class PackageKitUpdater final : public PackageUpdating {
 public:
  struct Installation {
    std::string packageName;
    // "<short version>-<build number>" of the running program.
    std::string installedVersion;
    // The running executable, where the package puts it, and the command that
    // lists the package's files (the package manager's own query tool: its
    // database files are its private business).
    std::string runningProgram;
    std::string packagedProgram;
    std::vector<std::string> packageFileListCommand;

    // This process, as the Debian package installs it.
    static Installation ofThisProcess();
  };

  explicit PackageKitUpdater(Installation installation);
  ~PackageKitUpdater() override;
  PackageKitUpdater(const PackageKitUpdater&) = delete;
  PackageKitUpdater& operator=(const PackageKitUpdater&) = delete;

  void determineAvailability(std::function<void(std::optional<UpdatesUnavailable>)> completion) override;
  void findUpdate(std::function<void(UpdateSearchResult)> completion) override;
  void install(const AvailableUpdate& update, std::function<void(double)> progress,
               std::function<void(std::optional<std::string>)> completion) override;
  void cancel() override;

 private:
  struct Request;
  PkClient* client();
  static void onRefreshed(GObject* source, GAsyncResult* result, gpointer data);
  static void onUpdatesListed(GObject* source, GAsyncResult* result, gpointer data);
  static void onInstalled(GObject* source, GAsyncResult* result, gpointer data);
  static void onProgress(PkProgress* progress, PkProgressType type, gpointer data);
  // The transaction's failure in words, or none when it succeeded.
  static std::optional<std::string> failureOf(PkResults* results, GError* error);
  // Whether that failure means the computer is offline.
  static bool isOffline(PkResults* results, GError* error);
  // A cancellable for a new request, cancelled by cancel() and by the destructor.
  GCancellable* newRequestCancellable();

  Installation installation_;
  GObjectPtr<PkClient> client_;
  // The search or installation under way.
  GObjectPtr<GCancellable> requestCancellable_;
  CancellableOwner cancellable_;
};

}  // namespace orvelle
