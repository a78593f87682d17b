/*
 * Implements the updater over PackageKit. determineAvailability first checks the package's file
 * list, then whether PackageKit owns or can be started under its name on the system bus.
 * findUpdate refreshes the package lists and then lists updates, and install updates the single
 * package id while reporting percentages. Each search or installation has a heap Request, owned by
 * its callback chain and freed by the last callback. Starting another request, calling cancel() or
 * destroying the updater cancels the current cancellable, and each callback checks that before
 * using the updater.
 */
#include "Services/Linux/PackageKitUpdater.h"

#include <utility>

#include "BuildConfiguration.h"
#include "Services/PackageInstallation.h"

namespace orvelle {

namespace {

constexpr const char* packageKitBusName = "org.freedesktop.PackageKit";

// A null error and an error without a message both give "unknown error".
std::string errorText(const GError* error) { return error && error->message ? error->message : "unknown error"; }

// Calls org.freedesktop.DBus.`method`(packageKitBusName-style arguments) and
// hands the reply or the error on.
void callBus(GDBusConnection* bus, const char* method, GVariant* parameters, GCancellable* cancellable,
             std::function<void(GVariant*, GError*)> completion) {
  // The completion goes on the heap because the callback is a captureless lambda; the callback
  // adopts it into a unique_ptr and frees it after calling it.
  auto* data = new std::function<void(GVariant*, GError*)>(std::move(completion));
  g_dbus_connection_call(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 10000, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer user) {
        std::unique_ptr<std::function<void(GVariant*, GError*)>> completion(static_cast<std::function<void(GVariant*, GError*)>*>(user));
        GError* error = nullptr;
        GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        // The error is freed when this callback returns, so a completion must not keep the
        // pointer.
        GErrorPtr owned(error);
        (*completion)(reply.get(), error);
      },
      data);
}

// The package's files as the package manager lists them; nothing when the
// package is not installed or the query cannot run. A local query: it
// answers at once.
std::optional<std::string> packageFileList(const std::vector<std::string>& command) {
  // An empty command gives no list, the same as a query that cannot run.
  if (command.empty()) return std::nullopt;
  std::vector<const char*> arguments;
  for (const auto& argument : command) arguments.push_back(argument.c_str());
  // g_spawn_sync takes a null-terminated argument vector; the pointers point into `command`, which
  // lives through the call.
  arguments.push_back(nullptr);
  gchar* output = nullptr;
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(arguments.data()), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                                &output, nullptr, &status, nullptr);
  const GCharPtr ownedOutput(output);
  // A program that cannot start or exits unsuccessfully gives no list rather than partial output.
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  // A successful run with no output gives an empty list, which differs from no list at all.
  return std::string(output ? output : "");
}

}  // namespace

// One asynchronous request. It keeps the cancellable, not the updater, so a
// callback arriving after the updater is gone sees the cancellation and stops.
struct PackageKitUpdater::Request {
  PackageKitUpdater* owner;
  GObjectPtr<GCancellable> cancellable;
  std::function<void(UpdateSearchResult)> searchCompletion;
  std::function<void(double)> progress;
  std::function<void(std::optional<std::string>)> installCompletion;

  // Cancellation is the only sign the owner is gone or replaced: cancel() and the destructor set
  // it, and `owner` must not be used once it is set.
  [[nodiscard]] bool ownerGone() const { return g_cancellable_is_cancelled(cancellable.get()); }
};

PackageKitUpdater::Installation PackageKitUpdater::Installation::ofThisProcess() {
  Installation installation;
  installation.packageName = "orvelle";
  // For example, short version "1.4" and build number "212" give "1.4-212", the string compared
  // with PackageKit's versions in onUpdatesListed.
  installation.installedVersion = std::string(build::shortVersion) + "-" + build::buildNumber;
  GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
  // An unreadable link leaves runningProgram empty.
  installation.runningProgram = executable ? executable.get() : "";
  installation.packagedProgram = ORVELLE_PACKAGED_PROGRAM;
  installation.packageFileListCommand = {"dpkg-query", "--listfiles", installation.packageName};
  return installation;
}

PackageKitUpdater::PackageKitUpdater(Installation installation) : installation_(std::move(installation)) {}

PkClient* PackageKitUpdater::client() {
  // Made on first use, so a program that cannot update never talks to PackageKit.
  if (!client_) {
    client_ = GObjectPtr<PkClient>::adopt(pk_client_new());
    // The person asked for the installation: polkit may ask for a password.
    pk_client_set_interactive(client_.get(), TRUE);
  }
  return client_.get();
}

PackageKitUpdater::~PackageKitUpdater() { cancel(); }

GCancellable* PackageKitUpdater::newRequestCancellable() {
  // Only one search or installation runs at a time: starting one cancels the one before, whose
  // callbacks then return without completing.
  cancel();
  requestCancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  return requestCancellable_.get();
}

void PackageKitUpdater::cancel() {
  // libpackagekit asks the daemon to cancel the transaction as well.
  if (requestCancellable_) g_cancellable_cancel(requestCancellable_.get());
  // The updater's reference is dropped, but each Request holds its own, so its ownerGone keeps
  // reporting true.
  requestCancellable_ = {};
}

void PackageKitUpdater::determineAvailability(std::function<void(std::optional<UpdatesUnavailable>)> completion) {
  // Runs synchronously before any bus traffic; a problem ends the check as notInstalledFromPackage
  // without contacting PackageKit.
  const std::optional<std::string> fileList = packageFileList(installation_.packageFileListCommand);
  if (auto problem = packageInstallationProblem(installation_.runningProgram, installation_.packagedProgram, fileList)) {
    completion(UpdatesUnavailable{UpdatesUnavailable::Cause::notInstalledFromPackage, *problem});
    return;
  }

  // PackageKit is started on demand: it counts when it runs or can be started.
  GCancellable* cancellable = cancellable_.get();
  // Shared because the completion is copied into two nested callbacks, of which at most one path
  // calls it.
  auto finish = std::make_shared<std::function<void(std::optional<UpdatesUnavailable>)>>(std::move(completion));
  const auto unreachable = [](std::string detail) {
    return UpdatesUnavailable{UpdatesUnavailable::Cause::packageManagerUnreachable, std::move(detail)};
  };
  GErrorOut error;
  // Fetching the bus blocks; without one the check ends at once as packageManagerUnreachable.
  GObjectPtr<GDBusConnection> bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, cancellable, error.out()));
  if (!bus) {
    (*finish)(unreachable("no system bus (" + errorText(error.get()) + ")"));
    return;
  }
  GDBusConnection* connection = bus.get();
  // The callback holds its own references to the bus and the cancellable, so both stay alive
  // through the nested second call.
  callBus(connection, "NameHasOwner", g_variant_new("(s)", packageKitBusName), cancellable,
          [finish, unreachable, connection = bus, cancellable = GObjectPtr<GCancellable>::retain(cancellable)](GVariant* reply,
                                                                                                           GError* error) {
            // A cancelled check ends without calling the completion.
            if (g_cancellable_is_cancelled(cancellable.get())) return;
            gboolean owned = FALSE;
            // A failed call has no reply, so owned stays FALSE; an owned name means PackageKit is
            // running now.
            if (reply) g_variant_get(reply, "(b)", &owned);
            if (owned) {
              (*finish)(std::nullopt);
              return;
            }
            // The error counts only when the name is not owned; a reply that says "not owned" goes
            // on to ask whether the bus can start it.
            if (error) {
              (*finish)(unreachable("the system bus did not answer (" + errorText(error) + ")"));
              return;
            }
            // Not running: the bus's activatable names tell whether PackageKit would be started on
            // demand.
            callBus(connection.get(), "ListActivatableNames", nullptr, cancellable.get(),
                    [finish, unreachable, cancellable](GVariant* names, GError* listError) {
                      if (g_cancellable_is_cancelled(cancellable.get())) return;
                      bool activatable = false;
                      if (names) {
                        GVariantIter* iterator = nullptr;
                        const gchar* name = nullptr;
                        g_variant_get(names, "(as)", &iterator);
                        while (g_variant_iter_loop(iterator, "&s", &name)) activatable = activatable || g_strcmp0(name, packageKitBusName) == 0;
                        g_variant_iter_free(iterator);
                      }
                      // Finding the name wins over a list error; with neither, the bus answered
                      // without PackageKit, so it counts as not installed.
                      if (activatable) {
                        (*finish)(std::nullopt);
                      } else if (listError) {
                        (*finish)(unreachable("the system bus did not answer (" + errorText(listError) + ")"));
                      } else {
                        (*finish)(UpdatesUnavailable{UpdatesUnavailable::Cause::noPackageManager, "PackageKit is not installed"});
                      }
                    });
          });
}

void PackageKitUpdater::findUpdate(std::function<void(UpdateSearchResult)> completion) {
  GCancellable* cancellable = newRequestCancellable();
  // The Request keeps its own reference to the cancellable, so it stays valid after the updater
  // replaces or drops requestCancellable_.
  auto* request = new Request{this, GObjectPtr<GCancellable>::retain(cancellable), std::move(completion), {}, {}};
  // The package lists first, so the search sees what the repository offers now.
  pk_client_refresh_cache_async(client(), FALSE, cancellable, nullptr, nullptr, &PackageKitUpdater::onRefreshed, request);
}

void PackageKitUpdater::onRefreshed(GObject* source, GAsyncResult* result, gpointer data) {
  // Adopted at once so every return path frees the request.
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GErrorOut error;
  // Finished before the ownerGone check, so results and error are released even when the outcome
  // is thrown away.
  GObjectPtr<PkResults> results = GObjectPtr<PkResults>::adopt(pk_client_generic_finish(PK_CLIENT(source), result, error.out()));
  // A gone or superseded updater never hears back: the completion is dropped uncalled.
  if (request->ownerGone()) return;
  if (auto failure = failureOf(results.get(), error.get())) {
    // An offline failure is marked apart, so the caller can tell it from other failures.
    request->searchCompletion({UpdateSearchResult::Outcome::failed, std::nullopt, "refreshing the package lists failed: " + *failure,
                               isOffline(results.get(), error.get()) ? UpdateSearchResult::Failure::offline
                                                                     : UpdateSearchResult::Failure::other});
    return;
  }
  PackageKitUpdater* self = request->owner;
  GCancellable* cancellable = request->cancellable.get();
  // release() hands the same Request on to the next callback, which takes over freeing it.
  pk_client_get_updates_async(self->client(), pk_bitfield_value(PK_FILTER_ENUM_NONE), cancellable, nullptr, nullptr,
                              &PackageKitUpdater::onUpdatesListed, request.release());
}

void PackageKitUpdater::onUpdatesListed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GErrorOut error;
  GObjectPtr<PkResults> results = GObjectPtr<PkResults>::adopt(pk_client_generic_finish(PK_CLIENT(source), result, error.out()));
  if (request->ownerGone()) return;
  if (auto failure = failureOf(results.get(), error.get())) {
    request->searchCompletion({UpdateSearchResult::Outcome::failed, std::nullopt, "listing the updates failed: " + *failure,
                               isOffline(results.get(), error.get()) ? UpdateSearchResult::Failure::offline
                                                                     : UpdateSearchResult::Failure::other});
    return;
  }
  const Installation& installation = request->owner->installation_;
  GPtrArray* packages = pk_results_get_package_array(results.get());
  std::optional<AvailableUpdate> found;
  // Each package with this name whose version differs from the installed one is taken; with
  // several, the last in the array wins.
  for (guint i = 0; i < packages->len; ++i) {
    auto* package = PK_PACKAGE(g_ptr_array_index(packages, i));
    if (g_strcmp0(pk_package_get_name(package), installation.packageName.c_str()) != 0) continue;
    const std::string version = pk_package_get_version(package) ? pk_package_get_version(package) : "";
    // Versions compare as exact strings: "1.4-213" counts as an update to "1.4-212", and so would
    // an older version.
    if (version.empty() || version == installation.installedVersion) continue;
    found = AvailableUpdate{pk_package_get_id(package), installation.installedVersion, version};
  }
  // The array comes from pk_results_get_package_array as a new reference and is released here.
  g_ptr_array_unref(packages);
  if (found) {
    request->searchCompletion({UpdateSearchResult::Outcome::updateAvailable, found, {}});
  } else {
    request->searchCompletion({UpdateSearchResult::Outcome::upToDate, std::nullopt, {}});
  }
}

void PackageKitUpdater::install(const AvailableUpdate& update, std::function<void(double)> progress,
                                std::function<void(std::optional<std::string>)> completion) {
  GCancellable* cancellable = newRequestCancellable();
  // The same Request goes to both the progress and the completion callback; only onInstalled frees
  // it, so onProgress only reads it.
  auto* request = new Request{this, GObjectPtr<GCancellable>::retain(cancellable), {}, std::move(progress), std::move(completion)};
  // PackageKit takes a null-terminated array of package ids; this one holds only the update's id.
  gchar* packageIds[] = {const_cast<gchar*>(update.packageId.c_str()), nullptr};
  // Only from repositories whose signature verifies.
  pk_client_update_packages_async(client(), pk_bitfield_value(PK_TRANSACTION_FLAG_ENUM_ONLY_TRUSTED), packageIds,
                                  cancellable, &PackageKitUpdater::onProgress, request, &PackageKitUpdater::onInstalled,
                                  request);
}

void PackageKitUpdater::onProgress(PkProgress* progress, PkProgressType type, gpointer data) {
  auto* request = static_cast<Request*>(data);
  // Only percentage reports are passed on, and none once the owner is gone or no progress callback
  // was given.
  if (type != PK_PROGRESS_TYPE_PERCENTAGE || request->ownerGone() || !request->progress) return;
  const gint percentage = pk_progress_get_percentage(progress);
  // PackageKit reports 101 (or -1) while it cannot tell.
  if (percentage < 0 || percentage > 100) return;
  // For example, 45 is reported as 0.45.
  request->progress(percentage / 100.0);
}

void PackageKitUpdater::onInstalled(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GErrorOut error;
  GObjectPtr<PkResults> results = GObjectPtr<PkResults>::adopt(pk_client_generic_finish(PK_CLIENT(source), result, error.out()));
  if (request->ownerGone()) return;
  // No failure gives none, which tells the caller the installation succeeded.
  request->installCompletion(failureOf(results.get(), error.get()));
}

bool PackageKitUpdater::isOffline(PkResults* results, GError* error) {
  // The same offset failureOf uses for daemon codes carried as PK_CLIENT_ERROR codes.
  constexpr int daemonErrorOffset = 0xff;
  PkErrorEnum code = PK_ERROR_ENUM_UNKNOWN;
  // Subtracting the offset gives the daemon's code, so 0xff + N becomes code N.
  if (error && error->domain == PK_CLIENT_ERROR && error->code >= daemonErrorOffset) {
    code = static_cast<PkErrorEnum>(error->code - daemonErrorOffset);
  } else if (error && error->domain == G_IO_ERROR) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE);
  } else if (!error && results) {
    GObjectPtr<PkError> found = GObjectPtr<PkError>::adopt(pk_results_get_error_code(results));
    if (found) code = pk_error_get_code(found.get());
  }
  // The daemon refuses to refresh "whilst offline" with this code.
  return code == PK_ERROR_ENUM_NO_NETWORK;
}

std::optional<std::string> PackageKitUpdater::failureOf(PkResults* results, GError* error) {
  // The daemon's error codes reach the client as PK_CLIENT_ERROR codes past 0xff.
  constexpr int daemonErrorOffset = 0xff;
  if (error && error->domain == PK_CLIENT_ERROR && error->code >= daemonErrorOffset) {
    return std::string(pk_error_enum_to_string(static_cast<PkErrorEnum>(error->code - daemonErrorOffset))) + ": " + errorText(error);
  }
  // Any other GError gives its message alone.
  if (error) return errorText(error);
  // Neither results nor an error still counts as failure.
  if (!results) return std::string("no results");
  GObjectPtr<PkError> code = GObjectPtr<PkError>::adopt(pk_results_get_error_code(results));
  if (code) {
    return std::string(pk_error_enum_to_string(pk_error_get_code(code.get()))) + ": " +
           (pk_error_get_details(code.get()) ? pk_error_get_details(code.get()) : "");
  }
  // A recorded error code takes precedence; without one, any exit other than success, such as
  // cancellation, is a failure.
  const PkExitEnum exit = pk_results_get_exit_code(results);
  if (exit != PK_EXIT_ENUM_SUCCESS) return std::string("transaction ended: ") + pk_exit_enum_to_string(exit);
  return std::nullopt;
}

}  // namespace orvelle
