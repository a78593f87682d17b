/*
 * Checks sessionRunsNemoDesktop against XDG_CURRENT_DESKTOP values: the exact, case-sensitive
 * X-Cinnamon entry in a colon-separated list counts, near misses and empty entries do not, and a
 * nemo-desktop on the bus counts whatever the desktop.
 */
#include "Displays/NemoDesktopSession.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

struct SessionCase {
  const char* currentDesktop;
  bool nemoDesktopOnBus;
  bool runsNemoDesktop;
};

TEST(NemoDesktopSessionTests, OnlyCinnamonOrARunningNemoDesktopCounts) {
  const SessionCase cases[] = {
      {"X-Cinnamon", false, true},
      {"GNOME:X-Cinnamon", false, true},
      {"X-Cinnamon:GNOME", false, true},
      {"GNOME", false, false},
      {"MATE", false, false},
      {"", false, false},
      {"X-Cinnamon-Extra", false, false},
      {"x-cinnamon", false, false},
      {"Cinnamon", false, false},
      {":", false, false},
      {"MATE", true, true},
      {"", true, true},
  };
  // Both inputs go into the message so a failing row can be found.
  for (const auto& [currentDesktop, onBus, expected] : cases) {
    EXPECT_EQ(sessionRunsNemoDesktop(currentDesktop, onBus), expected)
        << "XDG_CURRENT_DESKTOP=\"" << currentDesktop << "\", nemo-desktop on the bus: " << onBus;
  }
}

}  // namespace
}  // namespace orvelle
