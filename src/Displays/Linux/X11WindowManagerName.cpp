#include "Displays/Linux/X11WindowManagerName.h"

#include <X11/Xatom.h>

#include "Displays/Linux/X11WindowTree.h"

namespace orvelle {

namespace {

using x11::atom;
using x11::childrenOf;
using x11::longsProperty;
using x11::textProperty;

std::optional<std::string> checkWindowName(Display* x, Window window) {
  if (auto name = textProperty(x, window, atom(x, "_NET_WM_NAME"), atom(x, "UTF8_STRING"))) return name;
  if (auto name = textProperty(x, window, XA_WM_NAME, XA_STRING)) return name;
  return std::string();
}

bool isCheckWindow(Display* x, Window window) {
  const auto fromItself = longsProperty(x, window, atom(x, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  return !fromItself.empty() && fromItself[0] == window;
}

}  // namespace

std::optional<std::string> x11WindowManagerName(Display* x, Window root) {
  const auto fromRoot = longsProperty(x, root, atom(x, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  if (!fromRoot.empty()) {
    if (!isCheckWindow(x, fromRoot[0])) return std::nullopt;
    return checkWindowName(x, fromRoot[0]);
  }
  // A window manager replaced deletes the root's property as it leaves, after
  // its successor set it (mutter does): the successor owns the manager
  // selection and keeps its own check window.
  const std::string selection = "WM_S" + std::to_string(DefaultScreen(x));
  if (XGetSelectionOwner(x, atom(x, selection.c_str())) == None) return std::nullopt;
  const auto children = childrenOf(x, root);
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    if (isCheckWindow(x, *child)) return checkWindowName(x, *child);
  }
  return std::nullopt;
}


}  // namespace orvelle
