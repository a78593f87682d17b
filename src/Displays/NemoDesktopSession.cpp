#include "Displays/NemoDesktopSession.h"

namespace orvelle {

// Presence on the bus alone means yes; otherwise each colon-separated entry is compared exactly,
// so "GNOME:X-Cinnamon" matches on its second entry, while an empty string gives false.
bool sessionRunsNemoDesktop(std::string_view currentDesktop, bool nemoDesktopOnBus) {
  if (nemoDesktopOnBus) return true;
  while (!currentDesktop.empty()) {
    const auto end = currentDesktop.find(':');
    const std::string_view entry = currentDesktop.substr(0, end);
    // Desktop names compare exactly (the desktop entry specification).
    if (entry == "X-Cinnamon") return true;
    if (end == std::string_view::npos) break;
    currentDesktop.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace orvelle
