#include "Displays/DesktopPlacement.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace orvelle {

namespace {

std::string lowercase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

bool isOthersDesktopWindow(const StackedWindow& window) { return window.viewable && window.desktopType && !window.ours; }

// The topmost viewable desktop window of another program that matches.
template <class Predicate>
const StackedWindow* topmostDesktopWindow(const std::vector<StackedWindow>& stack, Predicate matches) {
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (isOthersDesktopWindow(*it) && matches(*it)) return &*it;
  }
  return nullptr;
}

}  // namespace

bool managesDesktopWindowsAsOrdinary(const std::string& windowManager) {
  // Tiling managers float a desktop-type window over the tiles; the simple
  // ones frame it and keep its frame's input.
  static constexpr std::array<std::string_view, 16> names = {
      "i3",     "fluxbox", "awesome",   "bspwm", "dwm",  "herbstluftwm", "xmonad", "lg3d",
      "qtile",  "spectrwm", "ratpoison", "stumpwm", "notion", "leftwm",    "2bwm",   "evilwm"};
  const std::string name = lowercase(windowManager);
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool keepsRemappedWindowsAboveTheDesktop(const std::string& windowManager) { return lowercase(windowManager) == "xfwm4"; }

bool showsBelowTransparentDesktopWindows(const std::optional<std::string>& windowManager) {
  return !windowManager || lowercase(*windowManager) != "kwin";
}

PlacementChoice choosePlacement(const DesktopFacts& facts) {
  const StackedWindow* opaque = topmostDesktopWindow(facts.stack, [](const StackedWindow& w) { return !w.transparent; });
  const StackedWindow* transparent = topmostDesktopWindow(facts.stack, [](const StackedWindow& w) { return w.transparent; });

  if (!facts.windowManager || managesDesktopWindowsAsOrdinary(*facts.windowManager)) {
    return {DesktopPlacement::bottomOverrideRedirect, RestackMethod::direct, opaque ? opaque->program : std::string()};
  }
  if (opaque) {
    // A window manager that cannot restack on request lifts the desktop
    // window again on every remap (marco does); an unmanaged window kept
    // directly above it is left alone. xfwm4 keeps a remapped window above
    // xfdesktop's, and an unmanaged one was lost under xfdesktop's backdrop
    // when xfdesktop started again.
    if (!facts.restackSupported && !keepsRemappedWindowsAboveTheDesktop(*facts.windowManager)) {
      return {DesktopPlacement::bottomOverrideRedirect, RestackMethod::direct, opaque->program};
    }
    return {DesktopPlacement::aboveDesktopWindow,
            facts.restackSupported ? RestackMethod::restackRequest : RestackMethod::remap, opaque->program};
  }
  return {DesktopPlacement::belowIcons, RestackMethod::lower, transparent ? transparent->program : std::string()};
}

PlacementCheck checkPlacement(const PlacementChoice& choice, const std::vector<StackedWindow>& stack) {
  for (std::size_t index = 0; index < stack.size(); ++index) {
    const StackedWindow& ours = stack[index];
    if (!ours.ours || !ours.viewable) continue;
    // An opaque desktop window above any of ours hides it, whatever the placement.
    for (std::size_t above = index + 1; above < stack.size(); ++above) {
      const StackedWindow& other = stack[above];
      if (!isOthersDesktopWindow(other)) continue;
      if (!other.transparent) return {PlacementState::misplaced, other.program};
      // An interactive window rises above the icons to take their clicks.
      if (choice.placement == DesktopPlacement::belowIcons && ours.interactive) {
        return {PlacementState::misplaced, other.program};
      }
    }
    for (std::size_t below = index; below-- > 0;) {
      const StackedWindow& other = stack[below];
      if (!other.viewable || other.ours) continue;
      // What lies under an opaque desktop window is hidden by it (marco keeps
      // windows of its own there).
      if (choice.placement == DesktopPlacement::bottomOverrideRedirect && isOthersDesktopWindow(other) &&
          !other.transparent) {
        break;
      }
      // Resting, the wallpaper stays under the icons.
      if (choice.placement == DesktopPlacement::belowIcons && !ours.interactive && isOthersDesktopWindow(other) &&
          other.transparent) {
        return {PlacementState::misplaced, {}};
      }
      // Unmanaged, nothing keeps it under the applications but its place at the bottom.
      if (choice.placement == DesktopPlacement::bottomOverrideRedirect && !other.desktopType) {
        return {PlacementState::misplaced, {}};
      }
    }
  }
  return {};
}

std::string describePlacement(const PlacementChoice& choice) {
  const std::string program = choice.desktopProgram.empty() ? std::string("the desktop") : choice.desktopProgram;
  switch (choice.placement) {
    case DesktopPlacement::belowIcons:
      return choice.desktopProgram.empty() ? "at the bottom of the desktop layer"
                                           : "below the desktop icons of " + choice.desktopProgram;
    case DesktopPlacement::aboveDesktopWindow:
      return "above the desktop window of " + program +
             (choice.method == RestackMethod::restackRequest ? " (held by restack requests)"
                                                             : " (held by unmapping and mapping again)");
    case DesktopPlacement::bottomOverrideRedirect:
      return choice.desktopProgram.empty() ? "as an unmanaged window at the bottom of the stack"
                                           : "as an unmanaged window directly above the desktop window of " +
                                                 choice.desktopProgram;
  }
  return {};
}

std::vector<std::string> desktopPrograms(const DesktopFacts& facts) {
  std::vector<std::string> programs;
  for (const auto& window : facts.stack) {
    if (!isOthersDesktopWindow(window)) continue;
    const std::string name = window.program.empty() ? std::string("an unknown program") : window.program;
    if (std::find(programs.begin(), programs.end(), name) == programs.end()) programs.push_back(name);
  }
  return programs;
}

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool namesDesktop(const std::string& currentDesktop, std::initializer_list<std::string_view> names) {
  // XDG_CURRENT_DESKTOP is a colon-separated list.
  std::size_t begin = 0;
  while (begin <= currentDesktop.size()) {
    const std::size_t end = std::min(currentDesktop.find(':', begin), currentDesktop.size());
    const std::string entry = lowercase(std::string_view(currentDesktop).substr(begin, end - begin));
    for (const auto name : names) {
      if (entry == name) return true;
    }
    begin = end + 1;
  }
  return false;
}

const char* layerName(ShellLayer layer) { return layer == ShellLayer::background ? "the background layer" : "the bottom layer"; }

}  // namespace

WaylandCompositor identifyWaylandCompositor(const WaylandFacts& facts) {
  const auto announces = [&](auto matches) { return std::any_of(facts.globals.begin(), facts.globals.end(), matches); };
  // KWin's own protocols. Not org_kde_kwin_idle or the server decoration
  // manager: wlroots offers those too.
  if (announces([](const std::string& name) {
        return startsWith(name, "org_kde_plasma_") || startsWith(name, "kde_output_") || name == "org_kde_kwin_dpms_manager";
      })) {
    return WaylandCompositor::kwin;
  }
  // wlroots' own protocols, besides the layer shell that others offer too.
  if (announces([](const std::string& name) {
        return startsWith(name, "zwlr_") && name != "zwlr_layer_shell_v1" && name != "zwlr_data_control_manager_v1";
      })) {
    return WaylandCompositor::wlroots;
  }
  if (facts.kdeSession || namesDesktop(facts.currentDesktop, {"kde"})) return WaylandCompositor::kwin;
  if (facts.swaySocket || namesDesktop(facts.currentDesktop, {"sway", "wlroots", "river", "wayfire", "labwc", "hyprland"})) {
    return WaylandCompositor::wlroots;
  }
  return WaylandCompositor::other;
}

LayerPlacement chooseLayerPlacement(WaylandCompositor compositor, unsigned layerShellVersion) {
  LayerPlacement placement;
  // Below every window still, and above whatever the desktop itself puts on the background layer.
  if (compositor == WaylandCompositor::kwin || compositor == WaylandCompositor::wlroots) placement.resting = ShellLayer::bottom;
  placement.interactiveKeyboard = layerShellVersion >= 4 ? LayerKeyboard::onDemand : LayerKeyboard::exclusive;
  return placement;
}

std::string describeLayerPlacement(WaylandCompositor compositor, const LayerPlacement& placement) {
  std::string text = compositor == WaylandCompositor::kwin      ? "KWin"
                     : compositor == WaylandCompositor::wlroots ? "a wlroots compositor"
                                                                : "a compositor with layer shell";
  text += std::string("; ") + layerName(placement.resting);
  text += placement.interactive == placement.resting ? std::string(", also while interacting")
                                                     : std::string(", ") + layerName(placement.interactive) + " while interacting";
  text += placement.interactiveKeyboard == LayerKeyboard::onDemand ? " (keyboard on demand)"
          : placement.interactiveKeyboard == LayerKeyboard::exclusive
              ? " (keyboard exclusive: this layer shell has no on-demand keyboard)"
              : " (no keyboard)";
  return text;
}

}  // namespace orvelle
