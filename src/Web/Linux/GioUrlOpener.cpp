/*
 * Hands an address to the desktop's default handler through GIO and, when launching fails, logs
 * the address together with the error's message.
 */
#include "Web/Linux/GioUrlOpener.h"

#include <gio/gio.h>

#include "Foundation/Log.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

void GioUrlOpener::open(const std::string& address) {
  GErrorOut error;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, error.out())) {
    Logger(LogCategory::webrendering).error("could not open " + address + " in the browser: " + error.message());
  }
}

}  // namespace orvelle
