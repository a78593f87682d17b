/*
 * Carries out the client side of the control command line. It asks the session bus whether the
 * application's name is owned, runs commands against stored preferences when no program is
 * running, and prints results. performWithoutProgram reads preferences from a JSON-file store. It
 * uses GTK's screens only when the command names a display and GTK can open one, and otherwise
 * uses a source that reports no screens.
 */
#include "App/Linux/ControlClient.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "Displays/Linux/GdkScreenSource.h"
#include "Foundation/ApplicationIdentifier.h"
#include "Platform/GLibHandles.h"
#include "Platform/LogindSleepSignal.h"
#include "Preferences/Linux/JsonFileUserDefaults.h"
#include "Preferences/PreferencesStore.h"

namespace orvelle {

namespace {

// Without a display to ask, no name matches.
class NoScreens final : public ScreenProviding {
 public:
  // Each method reports nothing: no screens, no pointer, and empty subscriptions for changes and
  // wake.
  [[nodiscard]] std::vector<ScreenDescription> screens() const override { return {}; }
  [[nodiscard]] std::optional<ScreenPoint> pointerLocation() const override { return std::nullopt; }
  [[nodiscard]] Subscription observeScreenParametersChanged(std::function<void()>) override { return {}; }
  [[nodiscard]] Subscription observeWake(std::function<void()>) override { return {}; }
};

}  // namespace

bool ControlClient::programIsRunning() {
  GErrorOut error;
  // Without a session bus the answer is false, so the caller goes on as if no program were
  // running.
  GObjectPtr<GDBusConnection> bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return false;
  // NameHasOwner only asks whether the name is owned, with a 5000 ms timeout. A failed or
  // timed-out call leaves owned as FALSE.
  GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "NameHasOwner", g_variant_new("(s)", applicationIdentifier), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

ControlResult ControlClient::performWithoutProgram(const ControlCommand& command) {
  JsonFileUserDefaults userDefaults;
  PreferencesStore preferences(userDefaults);
  // GTK is initialised only when a display is named, so commands without a display never open a
  // display connection.
  if (command.display && gtk_init_check(nullptr, nullptr)) {
    LogindSleepSignal sleepSignal;
    GdkScreenSource screens(gdk_display_get_default(), sleepSignal);
    return performWithoutRunningProgram(command, preferences, screens);
  }
  NoScreens screens;
  return performWithoutRunningProgram(command, preferences, screens);
}

int ControlClient::finish(const ControlResult& result) {
  if (!result.output.empty()) std::fputs(result.output.c_str(), stdout);
  if (!result.error.empty()) std::fprintf(stderr, "orvelle: %s\n", result.error.c_str());
  std::fflush(stdout);
  // The exit status is the integer value of the ControlExitStatus enumerator.
  return static_cast<int>(result.exitStatus);
}

}  // namespace orvelle
