#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "App/ControlCommand.h"
#include "App/Linux/ControlBusInterface.h"
#include "Foundation/Subscription.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

class OrvelleApplicationDelegate;
class TerminationSignals;

// The program: a held GtkApplication without a main window. The first
// activation finishes launching; every later one (a second launch reaching
// this instance) is a reopen. A subcommand ("orvelle pause") travels to the
// running instance as a remote command line and prints there what it answers;
// with none running, it is answered here without starting a wallpaper. SIGTERM, SIGINT and SIGHUP, and the end of the
// desktop session, quit through the normal path so the delegate always stops
// the session.
class OrvelleApp {
 public:
  explicit OrvelleApp(TerminationSignals& terminationSignals);
  ~OrvelleApp();
  OrvelleApp(const OrvelleApp&) = delete;
  OrvelleApp& operator=(const OrvelleApp&) = delete;

  int run(int argc, char** argv);

  // The control interface on the application's connection, from its D-Bus
  // registration to its end.
  void exportControl(GDBusConnection* connection);
  void unexportControl();

  // The exit status when the web page sandbox cannot be made here.
  static constexpr int sandboxUnavailableStatus = static_cast<int>(ControlExitStatus::sandboxUnavailable);

 private:
  static gint onCommandLine(GApplication* application, GApplicationCommandLine* commandLine, gpointer self);
  static void onStartup(GApplication* application, gpointer self);
  static void onActivate(GApplication* application, gpointer self);
  static void onShutdown(GApplication* application, gpointer self);
  static void onQueryEnd(GtkApplication* application, gpointer self);
  void terminate();

  GObjectPtr<GtkApplication> application_;
  std::unique_ptr<OrvelleApplicationDelegate> delegate_;
  bool held_ = false;
  // This process was started for a subcommand: it never starts a wallpaper.
  bool startedForCommand_ = false;
  TerminationSignals& terminationSignals_;
  // Last, so they end first.
  std::unique_ptr<ControlBusInterface> controlBus_;
  Subscription controlObservation_;
};

}  // namespace orvelle
