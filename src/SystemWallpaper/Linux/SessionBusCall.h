#pragma once

#include <gio/gio.h>

#include <string>

#include "Platform/GLibHandles.h"

namespace orvelle {

// One synchronous call on the session bus, for desktop services that answer
// at once. `parameters` is consumed when floating. The reply, or none with
// what failed in `error`.
GVariantPtr callSessionService(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                               const char* method, GVariant* parameters, const GVariantType* replyType, std::string& error);

// The session bus, or none with the reason in `error`.
GObjectPtr<GDBusConnection> sessionBus(std::string& error);

// Whether `name` has an owner on `bus`, or can be started by the bus.
bool sessionServiceAnswers(GDBusConnection* bus, const char* name);

}  // namespace orvelle
