#include "App/Linux/OrvelleApp.h"
#include "App/Linux/TerminationSignals.h"
#include "Displays/Linux/GdkBackendChoice.h"
#include "Platform/GLibLogSink.h"

int main(int argc, char** argv) {
  // Before anything else: from here on a termination signal ends the
  // program through its normal path, however early it comes.
  orvelle::TerminationSignals terminationSignals;
  // Must happen before GTK opens a display.
  orvelle::chooseGdkBackendBeforeGtkInit();
  orvelle::GLibLogSink logSink;
  orvelle::setLogSink(&logSink);
  orvelle::OrvelleApp app(terminationSignals);
  const int status = app.run(argc, argv);
  orvelle::setLogSink(nullptr);
  return status;
}
