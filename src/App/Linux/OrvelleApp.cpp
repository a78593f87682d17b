#include "App/Linux/OrvelleApp.h"

#include <algorithm>
#include <string>
#include <vector>

#include "App/Linux/ControlClient.h"
#include "App/Linux/OrvelleApplicationDelegate.h"
#include "App/Linux/TerminationSignals.h"
#include "Foundation/ApplicationIdentifier.h"
#include "Foundation/Log.h"
#include "Foundation/Translation.h"
#include "Web/Linux/WebSandboxProbe.h"

namespace orvelle {

namespace {

// Put before a subcommand's arguments on their way to the running program.
constexpr const char* commandSeparator = "--";

// GtkApplication with the control interface exported in dbus_register: on the
// connection before the application's name is taken, so a method call that
// starts Orvelle through D-Bus activation finds it.
struct OrvelleGtkApplication {
  GtkApplication parent;
};
struct OrvelleGtkApplicationClass {
  GtkApplicationClass parent_class;
};
G_DEFINE_TYPE(OrvelleGtkApplication, orvelle_gtk_application, GTK_TYPE_APPLICATION)

constexpr const char* ownerKey = "orvelle-app";

gboolean orvelleDBusRegister(GApplication* application, GDBusConnection* connection, const gchar* path, GError** error) {
  if (!G_APPLICATION_CLASS(orvelle_gtk_application_parent_class)->dbus_register(application, connection, path, error)) return FALSE;
  if (auto* owner = static_cast<OrvelleApp*>(g_object_get_data(G_OBJECT(application), ownerKey))) owner->exportControl(connection);
  return TRUE;
}

void orvelleDBusUnregister(GApplication* application, GDBusConnection* connection, const gchar* path) {
  if (auto* owner = static_cast<OrvelleApp*>(g_object_get_data(G_OBJECT(application), ownerKey))) owner->unexportControl();
  G_APPLICATION_CLASS(orvelle_gtk_application_parent_class)->dbus_unregister(application, connection, path);
}

void orvelle_gtk_application_init(OrvelleGtkApplication*) {}

void orvelle_gtk_application_class_init(OrvelleGtkApplicationClass* type) {
  G_APPLICATION_CLASS(type)->dbus_register = orvelleDBusRegister;
  G_APPLICATION_CLASS(type)->dbus_unregister = orvelleDBusUnregister;
}

}  // namespace

OrvelleApp::OrvelleApp(TerminationSignals& terminationSignals)
    : application_(GObjectPtr<GtkApplication>::adopt(GTK_APPLICATION(g_object_new(
          orvelle_gtk_application_get_type(), "application-id", applicationIdentifier, "flags", G_APPLICATION_HANDLES_COMMAND_LINE, nullptr)))),
      terminationSignals_(terminationSignals) {
  g_object_set_data(G_OBJECT(application_.get()), ownerKey, this);
  terminationSignals_.setHandler([this] { terminate(); });
  g_object_set(application_.get(), "register-session", TRUE, nullptr);
  g_signal_connect(application_.get(), "command-line", G_CALLBACK(onCommandLine), this);
  g_signal_connect(application_.get(), "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
  g_signal_connect(application_.get(), "shutdown", G_CALLBACK(onShutdown), this);
  g_signal_connect(application_.get(), "query-end", G_CALLBACK(onQueryEnd), this);
}

OrvelleApp::~OrvelleApp() {
  terminationSignals_.setHandler(nullptr);
  g_object_set_data(G_OBJECT(application_.get()), ownerKey, nullptr);
}

void OrvelleApp::exportControl(GDBusConnection* connection) {
  controlBus_ = std::make_unique<ControlBusInterface>(
      connection, [this] { return delegate_ ? delegate_->controlCenter().status() : ControlStatus{}; },
      [this](const ControlCommand& command) {
        // Calls are handled on the main loop, which runs only after startup.
        return delegate_ ? delegate_->performControlCommand(command) : ControlResult::refused(_("Orvelle is not running"));
      });
}

void OrvelleApp::unexportControl() {
  controlObservation_.reset();
  controlBus_.reset();
}

int OrvelleApp::run(int argc, char** argv) {
  g_set_application_name("Orvelle");
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  const ControlArguments parsed = parseControlArguments(arguments);
  if (parsed.kind == ControlArguments::Kind::usageError) {
    return ControlClient::finish({ControlExitStatus::usage, {}, parsed.error + "\n" + controlUsageHintText()});
  }
  if (parsed.kind == ControlArguments::Kind::command && isAnsweredLocally(parsed.command.verb)) {
    const bool help = parsed.command.verb == ControlVerb::help;
    return ControlClient::finish({ControlExitStatus::done, help ? controlUsageText() : controlVersionText(), {}});
  }
  const bool running = ControlClient::programIsRunning();
  if (parsed.kind == ControlArguments::Kind::command) {
    startedForCommand_ = true;
    if (!running) return ControlClient::finish(ControlClient::performWithoutProgram(parsed.command));
  } else if (!running) {
    // Only a process that becomes the running program pays for the probe, and
    // before any window or web process: without its sandbox WebKit would
    // abort the program moments later, saying nothing a person can act on.
    if (auto problem = WebSandboxProbe().problem()) {
      Logger(LogCategory::lifecycle).fault(*problem);
      return sandboxUnavailableStatus;
    }
  }
  if (parsed.kind == ControlArguments::Kind::launch) return g_application_run(G_APPLICATION(application_.get()), argc, argv);
  // The toolkit's own options (its --display among them) would be taken out
  // of a subcommand's arguments on their way: "--" keeps them whole.
  std::vector<char*> passed{argv[0], const_cast<char*>(commandSeparator)};
  passed.insert(passed.end(), argv + 1, argv + argc);
  passed.push_back(nullptr);
  return g_application_run(G_APPLICATION(application_.get()), static_cast<int>(passed.size() - 1), passed.data());
}

gint OrvelleApp::onCommandLine(GApplication* application, GApplicationCommandLine* commandLine, gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  gint argc = 0;
  GStrvPtr argv(g_application_command_line_get_arguments(commandLine, &argc));
  std::vector<std::string> arguments(argv.get() + std::min(argc, 1), argv.get() + argc);
  if (!arguments.empty() && arguments.front() == commandSeparator) arguments.erase(arguments.begin());
  const ControlArguments parsed = parseControlArguments(arguments);
  ControlResult result;
  switch (parsed.kind) {
    case ControlArguments::Kind::launch:
      // A plain launch, first or second, as before subcommands existed.
      g_application_activate(application);
      return 0;
    case ControlArguments::Kind::usageError:
      result = {ControlExitStatus::usage, {}, parsed.error + "\n" + controlUsageHintText()};
      break;
    case ControlArguments::Kind::command:
      // This process became the primary instance for a subcommand only when
      // the running one ended just before: answer as without one.
      result = app->delegate_ ? app->delegate_->performControlCommand(parsed.command)
                              : ControlClient::performWithoutProgram(parsed.command);
      break;
  }
  if (!result.output.empty()) g_application_command_line_print(commandLine, "%s", result.output.c_str());
  if (!result.error.empty()) g_application_command_line_printerr(commandLine, "orvelle: %s\n", result.error.c_str());
  return static_cast<gint>(result.exitStatus);
}

void OrvelleApp::onStartup(GApplication* application, gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  // Only the primary instance gets here; a second launch just activates it.
  if (app->startedForCommand_) return;
  g_application_hold(application);
  app->held_ = true;
  app->delegate_ = std::make_unique<OrvelleApplicationDelegate>(GTK_APPLICATION(application));
  app->controlObservation_ = app->delegate_->controlCenter().subscribe([app] {
    if (app->controlBus_) app->controlBus_->statusMayHaveChanged();
  });
}

void OrvelleApp::onActivate(GApplication*, gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  if (app->delegate_) app->delegate_->activate();
}

void OrvelleApp::onShutdown(GApplication*, gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  if (app->delegate_) app->delegate_->applicationWillTerminate();
  app->controlObservation_.reset();
  // The delegate and what it owns live until the process ends (their
  // destructors run here, on the main thread, after the session stopped).
  app->delegate_.reset();
}

void OrvelleApp::onQueryEnd(GtkApplication* application, gpointer) {
  // The desktop session is ending: leave through the normal termination path.
  g_application_quit(G_APPLICATION(application));
}

void OrvelleApp::terminate() {
  if (held_) {
    held_ = false;
    g_application_release(G_APPLICATION(application_.get()));
  }
  g_application_quit(G_APPLICATION(application_.get()));
}

}  // namespace orvelle
