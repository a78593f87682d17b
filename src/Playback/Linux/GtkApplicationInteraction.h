#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "Playback/ApplicationInteraction.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// Interaction mode on GTK. While a registration lives, GDK's event handler is
// ours: it swallows Escape (press, its repeats and its release, even when the
// report ended the registration in between) for every window of the process
// and watches focus changes; everything else goes on to GTK unchanged.
// Deactivation is judged on the idle pass after a focus change, so focus
// moving between our own windows is not one.
class GtkApplicationInteraction final : public ApplicationInteraction {
 public:
  // Tells the toplevels that may take the keyboard (the wallpaper windows)
  // from the rest of the process's windows.
  using WindowPredicate = std::function<bool(GtkWindow*)>;

  // Gives a wallpaper window the keyboard; without one it is presented.
  using KeyboardGiver = std::function<void(GtkWindow*, guint32 time)>;

  explicit GtkApplicationInteraction(WindowPredicate isWallpaperWindow, KeyboardGiver giveKeyboard = nullptr);
  ~GtkApplicationInteraction() override;

  GtkApplicationInteraction(const GtkApplicationInteraction&) = delete;
  GtkApplicationInteraction& operator=(const GtkApplicationInteraction&) = delete;

  // Presents the interactive wallpaper window that should hold the keyboard
  // (the one already focused, else the first) with a real event time, on the
  // next idle pass so that interaction mode has switched the windows first.
  void activateApplication() override;
  [[nodiscard]] Subscription monitorEscapeKey(std::function<void()> onEscape) override;
  [[nodiscard]] Subscription observeApplicationDeactivation(std::function<void()> onDeactivation) override;

  // Whether any toplevel of the process holds the keyboard focus.
  static bool applicationIsActive();

 private:
  struct Shared;

  static void updateHandler(Shared& shared);
  static void handleEvent(GdkEvent* event, gpointer shared);
  static gboolean checkActivation(gpointer shared);
  static gboolean presentKeyWindow(gpointer shared);

  std::shared_ptr<Shared> shared_;
};

}  // namespace orvelle
