#pragma once

#include <functional>

#include "Playback/SystemConditionEvents.h"

namespace orvelle {

// How a watcher of one system service tells its composition of an event,
// with the platform's name for it.
using ConditionEventSink = std::function<void(SystemConditionEvent event, const char* eventName)>;

}  // namespace orvelle
