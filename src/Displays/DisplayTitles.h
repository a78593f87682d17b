#pragma once

#include <string>
#include <vector>

#include "Displays/ScreenProviding.h"

namespace orvelle {

// What a person calls each of `screens`, in the same order: the connector and
// the model ("DP-1 · Dell U2720Q"); where two monitors are the same model,
// also where the monitor sits among them ("DP-2 · Dell U2720Q · left"), or its
// size where they share a place. A model the connector already names
// ("headless" on "HEADLESS-1") or that repeats it (X11 gives the connector as
// the model) is left out. Without connector and model, the platform's name,
// else "Display N". Every title differs from the others.
std::vector<std::string> displayTitles(const std::vector<ScreenDescription>& screens);

}  // namespace orvelle
