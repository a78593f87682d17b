#pragma once

#include "Web/WebCompositingMode.h"

namespace orvelle {

// The mode one page is shown in. The built-in page is a soft gradient that
// changes everywhere a few times a second: in compositing mode each of its
// frames is a whole-screen composite, which software rendering pays for in
// full (tens of milliseconds a frame at 1080p), while painted straight into
// the window a frame costs a fraction of that. It uses nothing that needs
// the mode (no 3D transforms, video or WebGL). With a graphics processor the
// composite is cheap, and every page follows the display's choice.
WebCompositingMode compositingModeForPage(bool builtInPage, WebCompositingMode displayMode, bool softwareRendering);

}  // namespace orvelle
