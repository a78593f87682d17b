#include "App/Linux/OrvelleApp.h"

#include "App/Linux/OrvelleApplicationDelegate.h"
#include "App/Linux/TerminationSignals.h"
#include "Foundation/ApplicationIdentifier.h"
#include "Foundation/Log.h"
#include "Web/Linux/WebSandboxProbe.h"

namespace orvelle {

OrvelleApp::OrvelleApp(TerminationSignals& terminationSignals)
    : application_(GObjectPtr<GtkApplication>::adopt(gtk_application_new(applicationIdentifier, G_APPLICATION_DEFAULT_FLAGS))),
      terminationSignals_(terminationSignals) {
  terminationSignals_.setHandler([this] { terminate(); });
  g_object_set(application_.get(), "register-session", TRUE, nullptr);
  g_signal_connect(application_.get(), "handle-local-options", G_CALLBACK(onHandleLocalOptions), this);
  g_signal_connect(application_.get(), "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
  g_signal_connect(application_.get(), "shutdown", G_CALLBACK(onShutdown), this);
  g_signal_connect(application_.get(), "query-end", G_CALLBACK(onQueryEnd), this);
}

OrvelleApp::~OrvelleApp() { terminationSignals_.setHandler(nullptr); }

int OrvelleApp::run(int argc, char** argv) {
  g_set_application_name("Orvelle");
  return g_application_run(G_APPLICATION(application_.get()), argc, argv);
}

gint OrvelleApp::onHandleLocalOptions(GApplication*, GVariantDict*, gpointer) {
  // Before any window or web process: without its sandbox WebKit would abort
  // the program moments later, saying nothing a person can act on.
  if (auto problem = WebSandboxProbe().problem()) {
    Logger(LogCategory::lifecycle).fault(*problem);
    return sandboxUnavailableStatus;
  }
  return -1;
}

void OrvelleApp::onStartup(GApplication* application, gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  // Only the primary instance gets here; a second launch just activates it.
  g_application_hold(application);
  app->held_ = true;
  app->delegate_ = std::make_unique<OrvelleApplicationDelegate>(GTK_APPLICATION(application));
}

void OrvelleApp::onActivate(GApplication*, gpointer self) {
  auto* app = static_cast<OrvelleApp*>(self);
  if (app->delegate_) app->delegate_->activate();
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

void OrvelleApp::terminate() {
  if (held_) {
    held_ = false;
    g_application_release(G_APPLICATION(application_.get()));
  }
  g_application_quit(G_APPLICATION(application_.get()));
}

}  // namespace orvelle
