#include "App/Linux/OrvelleApp.h"

#include <glib-unix.h>

#include <csignal>

#include "App/Linux/OrvelleApplicationDelegate.h"

namespace orvelle {

OrvelleApp::OrvelleApp()
    : application_(GObjectPtr<GtkApplication>::adopt(gtk_application_new("tech.brackwell.Orvelle", G_APPLICATION_DEFAULT_FLAGS))) {
  g_object_set(application_.get(), "register-session", TRUE, nullptr);
  g_signal_connect(application_.get(), "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
  g_signal_connect(application_.get(), "shutdown", G_CALLBACK(onShutdown), this);
  g_signal_connect(application_.get(), "query-end", G_CALLBACK(onQueryEnd), this);
}

OrvelleApp::~OrvelleApp() = default;

int OrvelleApp::run(int argc, char** argv) {
  g_set_application_name("Orvelle");
  return g_application_run(G_APPLICATION(application_.get()), argc, argv);
}

void OrvelleApp::onStartup(GApplication* application, gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  // Only the primary instance gets here; a second launch just activates it.
  g_application_hold(application);
  app->held_ = true;
  app->sigterm_ = SourceId(g_unix_signal_add(SIGTERM, onTerminationSignal, app));
  app->sigint_ = SourceId(g_unix_signal_add(SIGINT, onTerminationSignal, app));
  app->sighup_ = SourceId(g_unix_signal_add(SIGHUP, onTerminationSignal, app));
  app->delegate_ = std::make_unique<OrvelleApplicationDelegate>(GTK_APPLICATION(application));
}

void OrvelleApp::onActivate(GApplication*, gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  if (!app->delegate_) return;
  if (!app->launched_) {
    app->launched_ = true;
    app->delegate_->applicationDidFinishLaunching();
  } else {
    app->delegate_->applicationShouldHandleReopen();
  }
}

void OrvelleApp::onShutdown(GApplication*, gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  if (app->delegate_) app->delegate_->applicationWillTerminate();
  // The delegate and what it owns live until the process ends (their
  // destructors run here, on the main thread, after the session stopped).
  app->delegate_.reset();
}

void OrvelleApp::onQueryEnd(GtkApplication* application, gpointer) {
  // The desktop session is ending: leave through the normal termination path.
  g_application_quit(G_APPLICATION(application));
}

gboolean OrvelleApp::onTerminationSignal(gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  if (app->held_) {
    app->held_ = false;
    g_application_release(G_APPLICATION(app->application_.get()));
  }
  g_application_quit(G_APPLICATION(app->application_.get()));
  return G_SOURCE_CONTINUE;
}

}  // namespace orvelle
