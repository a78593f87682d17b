/*
 * Thin wrappers over Xlib's property and tree queries. Every property read goes through
 * readProperty, which gives the returned buffer to an XFreePtr at once so it is freed on every
 * path; callers then check the format and copy the data out. Tree queries use XQueryTree and give
 * empty or None when the window is gone.
 */
#include "Displays/Linux/X11WindowTree.h"

#include "Platform/X11Handles.h"

namespace orvelle::x11 {

namespace {

// One property read; the data (if any) belongs to the caller's owner.
struct PropertyReading {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  XFreePtr<unsigned char> data;
};

// The buffer is owned before the status is checked, so even a failed read frees what Xlib
// returned; an actual type of None means the property is absent.
std::optional<PropertyReading> readProperty(Display* x, Window window, Atom property, Atom type, long maxLongs) {
  PropertyReading reading;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(x, window, property, 0, maxLongs, False, type, &reading.type, &reading.format, &reading.count, &remaining, &data);
  reading.data.reset(data);
  if (status != Success || reading.type == None) return std::nullopt;
  return reading;
}

// Looks at most three levels below the top-level window, topmost children first, and returns the
// first window that carries WM_STATE.
Window clientOf(Display* x, Window topLevel, Atom wmState, int depth) {
  if (hasProperty(x, topLevel, wmState)) return topLevel;
  if (depth >= 3) return None;
  const auto children = childrenOf(x, topLevel);
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    if (const Window found = clientOf(x, *child, wmState, depth + 1); found != None) return found;
  }
  return None;
}

}  // namespace

Atom atom(Display* x, const char* name) { return XInternAtom(x, name, False); }

std::vector<unsigned long> longsProperty(Display* x, Window window, Atom property, Atom type) {
  const auto reading = readProperty(x, window, property, type, 4096);
  if (!reading || !reading->data || reading->format != 32) return {};
  // With format 32, Xlib stores each item as a C long, so the buffer is read as unsigned long even
  // on 64-bit systems.
  const auto* items = reinterpret_cast<const unsigned long*>(reading->data.get());
  return {items, items + reading->count};
}

std::optional<std::string> textProperty(Display* x, Window window, Atom property, Atom type) {
  const auto reading = readProperty(x, window, property, type, 256);
  if (!reading || !reading->data || reading->format != 8) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(reading->data.get()), reading->count);
}

bool hasProperty(Display* x, Window window, Atom property) {
  // A zero-length request still reports the property's type, which is None only when the property
  // is missing.
  return readProperty(x, window, property, AnyPropertyType, 0).has_value();
}

std::vector<Window> childrenOf(Display* x, Window window) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(x, window, &root, &parent, &children, &count)) return {};
  const XFreePtr<Window> owner(children);
  return children ? std::vector<Window>(children, children + count) : std::vector<Window>{};
}

std::optional<TreePlace> placeOf(Display* x, Window window) {
  TreePlace place;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(x, window, &place.root, &place.parent, &children, &count)) return std::nullopt;
  const XFreePtr<Window> owner(children);
  return place;
}

Window topLevelOf(Display* x, Window window) {
  Window current = window;
  // Stops after eight parents and gives None for deeper chains; a window whose parent is the root
  // (or has no parent) is the top-level window.
  for (int depth = 0; depth < 8 && current != None; ++depth) {
    const auto place = placeOf(x, current);
    if (!place) return None;
    if (place->parent == place->root || place->parent == None) return current;
    current = place->parent;
  }
  return None;
}

Window clientOf(Display* x, Window topLevel, Atom wmState) { return clientOf(x, topLevel, wmState, 0); }

}  // namespace orvelle::x11
