#include "App/Linux/OrvelleApp.h"
#include "App/Linux/TerminationSignals.h"
#include "App/Linux/TranslationSetup.h"
#include "App/Linux/WebProcessStartFailureRestart.h"
#include "Displays/Linux/GdkBackendChoice.h"
#include "Platform/GLibLogSink.h"
#include "Services/Linux/ProcessRestarter.h"

int main(int argc, char** argv) {
  // Before anything else: from here on a termination signal ends the
  // program through its normal path, however early it comes.
  orvelle::TerminationSignals terminationSignals;
  // A web process that dies while starting makes the engine end the program.
  orvelle::WebProcessStartFailureRestart::install(argv);
  // Must happen before GTK opens a display.
  orvelle::chooseGdkBackendBeforeGtkInit();
  orvelle::GLibLogSink logSink;
  orvelle::setLogSink(&logSink);
  // Before GTK starts: it reads the locale, and the texts it builds are looked up now.
  orvelle::setUpTranslations();
  int status = 0;
  {
    orvelle::OrvelleApp app(terminationSignals);
    status = app.run(argc, argv);
  }
  // After an update the person chose to restart into the new version.
  orvelle::ProcessRestarter::relaunchIfRequested();
  orvelle::setLogSink(nullptr);
  return status;
}
