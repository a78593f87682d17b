// gtest before X11: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "Displays/Linux/X11DesktopStacking.h"
#include "fakes/ManualScheduler.h"
#include "fixtures/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orvelle {
namespace {

using testing::ManualScheduler;
using testing::VirtualDisplay;

// What a window manager leaves on the screen, made by a connection of its
// own: closing it takes its windows and its selection away, as a manager's
// exit does.
struct ManagerTrace {
  const char* name;
  // The root's _NET_SUPPORTING_WM_CHECK: none, the manager's check window, or
  // a window that does not point back at itself.
  enum class RootCheck { none, checkWindow, staleWindow } rootCheck;
  bool ownsManagerSelection;
  // A child of the root naming the manager, pointing at itself.
  bool hasCheckWindow;
  std::optional<std::string> expected;
};

void PrintTo(const ManagerTrace& trace, std::ostream* out) { *out << trace.name; }

class X11DesktopStackingWindowManagerTest : public ::testing::TestWithParam<ManagerTrace> {
 protected:
  static void SetUpTestSuite() {
    server = new VirtualDisplay(640, 480);
    ASSERT_TRUE(server->isRunning());
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  static inline VirtualDisplay* server = nullptr;
};

TEST_P(X11DesktopStackingWindowManagerTest, NamesTheManagerHoldingTheScreen) {
  const ManagerTrace& trace = GetParam();
  Display* manager = XOpenDisplay(server->name().c_str());
  ASSERT_NE(manager, nullptr);
  const Window root = DefaultRootWindow(manager);
  const Atom check = XInternAtom(manager, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom utf8 = XInternAtom(manager, "UTF8_STRING", False);

  Window checkWindow = None;
  if (trace.hasCheckWindow || trace.rootCheck == ManagerTrace::RootCheck::checkWindow) {
    checkWindow = XCreateSimpleWindow(manager, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(manager, checkWindow, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&checkWindow), 1);
    const std::string name = "Test Manager";
    XChangeProperty(manager, checkWindow, XInternAtom(manager, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
  }
  if (trace.rootCheck != ManagerTrace::RootCheck::none) {
    Window pointed = checkWindow;
    if (trace.rootCheck == ManagerTrace::RootCheck::staleWindow) {
      pointed = XCreateSimpleWindow(manager, root, -10, -10, 1, 1, 0, 0, 0);
    }
    XChangeProperty(manager, root, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pointed), 1);
  }
  if (trace.ownsManagerSelection) {
    const Window owner = XCreateSimpleWindow(manager, root, -10, -10, 1, 1, 0, 0, 0);
    XSetSelectionOwner(manager, XInternAtom(manager, "WM_S0", False), owner, CurrentTime);
  }
  XSync(manager, False);

  ManualScheduler scheduler;
  {
    X11DesktopStacking stacking(gdk_display_get_default(), scheduler);
    EXPECT_EQ(stacking.readFacts().windowManager, trace.expected);
  }

  // Root properties outlive their client.
  XDeleteProperty(manager, root, check);
  XCloseDisplay(manager);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, X11DesktopStackingWindowManagerTest,
    ::testing::Values(
        ManagerTrace{"RootNamesIt", ManagerTrace::RootCheck::checkWindow, true, true, "Test Manager"},
        // mutter replaced by mutter: the one leaving deletes the root's
        // property after its successor set it.
        ManagerTrace{"SuccessorOfAReplacedManager", ManagerTrace::RootCheck::none, true, true, "Test Manager"},
        ManagerTrace{"CheckWindowWithoutTheSelection", ManagerTrace::RootCheck::none, false, true, std::nullopt},
        ManagerTrace{"SelectionWithoutACheckWindow", ManagerTrace::RootCheck::none, true, false, std::nullopt},
        ManagerTrace{"RootPointsAtAStaleWindow", ManagerTrace::RootCheck::staleWindow, true, true, std::nullopt},
        ManagerTrace{"NothingThere", ManagerTrace::RootCheck::none, false, false, std::nullopt}),
    [](const ::testing::TestParamInfo<ManagerTrace>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle
