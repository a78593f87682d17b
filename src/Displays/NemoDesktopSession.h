#pragma once

#include <string_view>

namespace orvelle {

// Whether nemo-desktop belongs to this session, so that its list of ignored
// desktop handlers is worth naming us in: Cinnamon starts it (its session
// names X-Cinnamon in XDG_CURRENT_DESKTOP), and elsewhere only a person who
// runs it by hand has it (it is on the session bus then). Anywhere else the
// person's nemo settings are left alone, though nemo is installed.
// `currentDesktop` is XDG_CURRENT_DESKTOP, a colon-separated list.
bool sessionRunsNemoDesktop(std::string_view currentDesktop, bool nemoDesktopOnBus);

}  // namespace orvelle
