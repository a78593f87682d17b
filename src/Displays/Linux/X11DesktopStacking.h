#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "Displays/DesktopPlacementKeeper.h"
#include "Displays/Linux/X11OutsideClicks.h"
#include "Displays/Linux/X11PlacementStrategy.h"

namespace orvelle {

class DesktopWallpaperWindow;

// The wallpaper windows of one X11 display among the running desktop's own
// windows: reads the window manager and the desktop windows from the root
// window, follows their changes (stacking, desktop windows coming and going, a
// window manager replaced) and carries out what the keeper decides, through
// the X11PlacementStrategy of the placement chosen.
class X11DesktopStacking final : public DesktopStacking {
 public:
  X11DesktopStacking(GdkDisplay* display, Scheduler& scheduler);
  ~X11DesktopStacking() override;
  X11DesktopStacking(const X11DesktopStacking&) = delete;
  X11DesktopStacking& operator=(const X11DesktopStacking&) = delete;

  void add(DesktopWallpaperWindow& window);
  void remove(DesktopWallpaperWindow& window);

  // Whether windows are to be unmanaged (override-redirect) now.
  [[nodiscard]] bool wantsUnmanagedWindows() const;
  // A window was shown or changed its interaction: it goes to its slot at once.
  void windowChanged(DesktopWallpaperWindow& window);
  // Gives the keyboard to `window`; an unmanaged window takes it itself,
  // without being raised over the applications. The window that had the
  // keyboard before (not one of ours) is remembered for releaseKeyboard().
  static void takeKeyboard(GtkWindow* window, guint32 time);
  // When `window` holds the keyboard, gives it back to the window that had it
  // before ours took it, if that is still on screen; else to the pointer's
  // window, from where the window manager moves it on as usual.
  static void releaseKeyboard(GtkWindow* window);

  [[nodiscard]] const std::optional<PlacementChoice>& choice() const { return keeper_.choice(); }

  DesktopFacts readFacts() override;
  void applyPlacement(const PlacementChoice& choice) override;
  void restack(const PlacementChoice& choice, RestackMethod method) override;

 private:
  struct OtherDesktopWindow {
    X11DesktopWindowIds ids;
    bool transparent = false;
  };

  static GdkFilterReturn filterEvent(GdkXEvent* xevent, GdkEvent* event, gpointer data);
  void scheduleCheck();
  // Clicks elsewhere are heard while an unmanaged window is interactive.
  void updateOutsideClicks();
  void place(DesktopWallpaperWindow& window, RestackMethod method);
  void setUnmanaged(DesktopWallpaperWindow& window, bool unmanaged);
  void shapeFrame(DesktopWallpaperWindow& window);
  [[nodiscard]] const OtherDesktopWindow* topmostOpaqueDesktopWindow() const;
  [[nodiscard]] bool isOurs(unsigned long topLevel) const;

  GdkDisplay* display_;
  Scheduler& scheduler_;
  std::vector<DesktopWallpaperWindow*> windows_;
  std::vector<OtherDesktopWindow> desktopWindows_;
  // The window manager the last reading found.
  std::optional<std::string> windowManager_;
  bool filterInstalled_ = false;
  std::unique_ptr<X11PlacementStrategy> strategy_;
  ScheduledTaskHandle check_;
  X11OutsideClicks outsideClicks_;
  DesktopPlacementKeeper keeper_;
};

}  // namespace orvelle
