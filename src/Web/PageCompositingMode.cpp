/*
 * Turns compositing off only for a built-in page under software rendering; otherwise the display's
 * mode is kept.
 */
#include "Web/PageCompositingMode.h"

namespace orvelle {

WebCompositingMode compositingModeForPage(bool builtInPage, WebCompositingMode displayMode, bool softwareRendering) {
  if (builtInPage && softwareRendering) return WebCompositingMode::off;
  return displayMode;
}

}  // namespace orvelle
