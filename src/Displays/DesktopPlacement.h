#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// Where the wallpaper windows sit among the running desktop's own windows on
// an X11 session.
enum class DesktopPlacement {
  // A managed desktop-type window at the bottom of the desktop layer, under a
  // desktop window that draws its icons on a transparent background (or where
  // no other program has a desktop window at all).
  belowIcons,
  // A managed desktop-type window held directly above another program's
  // opaque desktop window (which carries both its backdrop and its icons) and
  // below every application window.
  aboveDesktopWindow,
  // No managed window: an override-redirect window kept at the bottom of the
  // stack (above any desktop window), for window managers that would float or
  // frame a desktop-type window above the applications.
  bottomOverrideRedirect,
};

// How a window that has left its slot is put back.
enum class RestackMethod {
  // Lowered within the desktop layer.
  lower,
  // _NET_RESTACK_WINDOW, Above the desktop's window, for window managers
  // that honour it.
  restackRequest,
  // Unmapped and mapped again: the window manager puts a newly mapped
  // desktop-type window on top of the desktop layer.
  remap,
  // Restacked by ourselves: nothing manages the window.
  direct,
};

// One top-level window as the root window's stacking order lists it.
struct StackedWindow {
  // The program that owns it (class instance name or process name); empty when unknown.
  std::string program;
  bool ours = false;
  // _NET_WM_WINDOW_TYPE_DESKTOP.
  bool desktopType = false;
  // Drawn with an alpha channel, so what lies below shows through.
  bool transparent = false;
  bool viewable = true;
  // Ours only: taking input, so it must be reachable above any icons.
  bool interactive = false;

  bool operator==(const StackedWindow&) const = default;
};

// What the running desktop says about itself.
struct DesktopFacts {
  // The name the EWMH window manager gives itself; none when no EWMH window manager runs.
  std::optional<std::string> windowManager;
  // _NET_RESTACK_WINDOW among the window manager's supported hints.
  bool restackSupported = false;
  // Top-level windows from bottom to top.
  std::vector<StackedWindow> stack;

  bool operator==(const DesktopFacts&) const = default;
};

struct PlacementChoice {
  DesktopPlacement placement = DesktopPlacement::belowIcons;
  RestackMethod method = RestackMethod::lower;
  // The program whose desktop window decides the placement; empty when none.
  std::string desktopProgram;

  bool operator==(const PlacementChoice&) const = default;
};

// The placement for a desktop. A tiling or simple window manager (or none)
// gets the override-redirect window; otherwise an opaque desktop window of
// another program is covered from directly above, a transparent one is
// stayed under, and without one the bottom of the desktop layer is ours.
PlacementChoice choosePlacement(const DesktopFacts& facts);

// Whether a window manager floats or frames desktop-type windows like any
// other instead of keeping them under the applications.
bool managesDesktopWindowsAsOrdinary(const std::string& windowManager);

// Whether a window manager without restack requests keeps a desktop-type
// window it maps again above the desktop program's own (xfwm4 does; marco
// lifts the desktop program's window again).
bool keepsRemappedWindowsAboveTheDesktop(const std::string& windowManager);

// Whether what lies below a desktop window drawn with an alpha channel shows
// through its clear parts under this window manager. KWin paints black there
// (plasmashell's desktop window has an alpha visual, yet covers everything below).
bool showsBelowTransparentDesktopWindows(const std::optional<std::string>& windowManager);

enum class PlacementState {
  inPlace,
  // Some wallpaper window is out of its slot: it is put back.
  misplaced,
};

struct PlacementCheck {
  PlacementState state = PlacementState::inPlace;
  // The program whose window lies where the wallpaper should be seen, when
  // that is what is wrong.
  std::string coveringProgram;

  bool operator==(const PlacementCheck&) const = default;
};

// Checks every viewable wallpaper window in `stack` against `choice`.
PlacementCheck checkPlacement(const PlacementChoice& choice, const std::vector<StackedWindow>& stack);

// "above the desktop window of xfdesktop (held by unmapping and mapping again)"
std::string describePlacement(const PlacementChoice& choice);

// The desktop-type windows of other programs, named once each, in stacking order.
std::vector<std::string> desktopPrograms(const DesktopFacts& facts);

// Wayland with the layer-shell protocol: the layers a wallpaper surface can
// sit in, from the bottom up. Both are below every application window.
enum class ShellLayer { background, bottom };

// Compositors whose stacking inside those layers matters to the wallpaper.
enum class WaylandCompositor {
  // KWin: the background layer is its desktop layer, where plasmashell's
  // desktop window is raised over everything else there whenever it is
  // activated (a click on the desktop) or restarted.
  kwin,
  // sway and other wlroots compositors: surfaces of one layer are stacked in
  // the order they were mapped, so a background client such as swaybg that
  // (re)starts after us covers us.
  wlroots,
  other,
};

// What a Wayland session says about its compositor.
struct WaylandFacts {
  std::string currentDesktop;         // XDG_CURRENT_DESKTOP
  bool kdeSession = false;            // KDE_SESSION_VERSION is set
  bool swaySocket = false;            // SWAYSOCK is set
  std::vector<std::string> globals;   // interface names the compositor announces

  bool operator==(const WaylandFacts&) const = default;
};

// The compositor's own globals decide where they tell; the session's
// variables otherwise.
WaylandCompositor identifyWaylandCompositor(const WaylandFacts& facts);

enum class LayerKeyboard {
  none,
  // The surface has the keyboard when clicked, until another is (protocol v4).
  onDemand,
  // Version 3's only way to take the keyboard. On a layer below the windows
  // the compositor applies its ordinary click-to-focus to it, so a click into
  // an application still takes the keyboard away.
  exclusive,
};

struct LayerPlacement {
  ShellLayer resting = ShellLayer::background;
  ShellLayer interactive = ShellLayer::bottom;
  // While interacting; resting, the wallpaper never takes the keyboard.
  LayerKeyboard interactiveKeyboard = LayerKeyboard::onDemand;

  bool operator==(const LayerPlacement&) const = default;
};

// The layers for a compositor offering `layerShellVersion` of the protocol.
LayerPlacement chooseLayerPlacement(WaylandCompositor compositor, unsigned layerShellVersion);

// "KWin; the bottom layer, also while interacting (keyboard exclusive: layer shell v3)"
std::string describeLayerPlacement(WaylandCompositor compositor, const LayerPlacement& placement);

}  // namespace orvelle
