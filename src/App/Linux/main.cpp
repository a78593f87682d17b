#include "App/Linux/OrvelleApp.h"
#include "Displays/Linux/GdkBackendChoice.h"
#include "Platform/GLibLogSink.h"

int main(int argc, char** argv) {
  // Must happen before GTK opens a display.
  orvelle::chooseGdkBackendBeforeGtkInit();
  orvelle::GLibLogSink logSink;
  orvelle::setLogSink(&logSink);
  orvelle::OrvelleApp app;
  const int status = app.run(argc, argv);
  orvelle::setLogSink(nullptr);
  return status;
}
