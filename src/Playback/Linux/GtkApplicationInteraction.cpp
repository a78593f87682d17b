#include "Playback/Linux/GtkApplicationInteraction.h"

#include <vector>

#include "Foundation/ObserverList.h"
#include "Platform/EventTime.h"
#include "Playback/Linux/X11FocusOwner.h"

namespace orvelle {

// State shared with GDK's event handler and idle sources; it outlives the
// adapter while GDK may still call into it.
struct GtkApplicationInteraction::Shared : std::enable_shared_from_this<Shared> {
  WindowPredicate isWallpaperWindow;
  KeyboardGiver giveKeyboard;
  ObserverList<> escapeObservers;
  ObserverList<> deactivationObservers;
  bool handlerInstalled = false;
  bool escapePressSwallowed = false;
  bool wasActive = false;
  SourceId activationCheck;
  SourceId presentation;

  [[nodiscard]] bool wanted() const { return !escapeObservers.empty() || !deactivationObservers.empty(); }
};

namespace {

// How often the focus is read again while another client holds a keyboard grab.
constexpr guint grabRecheckMilliseconds = 100;

std::vector<GtkWindow*> toplevels() {
  std::vector<GtkWindow*> result;
  GList* list = gtk_window_list_toplevels();
  for (GList* item = list; item; item = item->next) result.push_back(GTK_WINDOW(item->data));
  g_list_free(list);
  return result;
}

// GTK's own event handling, as GDK has it when nobody else installed a handler.
void passToGtk(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

}  // namespace

GtkApplicationInteraction::GtkApplicationInteraction(WindowPredicate isWallpaperWindow, KeyboardGiver giveKeyboard)
    : shared_(std::make_shared<Shared>()) {
  shared_->isWallpaperWindow = std::move(isWallpaperWindow);
  shared_->giveKeyboard = std::move(giveKeyboard);
  // The lists live in the shared state, which outlives their hooks.
  Shared* shared = shared_.get();
  shared_->escapeObservers.setOnRegistrationEnded([shared] { updateHandler(*shared); });
  shared_->deactivationObservers.setOnRegistrationEnded([shared] { updateHandler(*shared); });
}

GtkApplicationInteraction::~GtkApplicationInteraction() {
  shared_->escapeObservers.clear();
  shared_->deactivationObservers.clear();
  shared_->escapePressSwallowed = false;
  updateHandler(*shared_);
  shared_->activationCheck.remove();
  shared_->presentation.remove();
}

// GDK's handler is ours while anyone listens, and also while the release of a
// swallowed Escape is still to come: the report usually ends the registrations
// between the press and its release. The handler holds the shared state.
void GtkApplicationInteraction::updateHandler(Shared& shared) {
  const bool needed = shared.wanted() || shared.escapePressSwallowed;
  if (needed == shared.handlerInstalled) return;
  shared.handlerInstalled = needed;
  if (needed) {
    gdk_event_handler_set(handleEvent, new std::shared_ptr<Shared>(shared.shared_from_this()),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
  } else {
    gdk_event_handler_set(passToGtk, nullptr, nullptr);
  }
}

bool GtkApplicationInteraction::applicationIsActive() {
  for (GtkWindow* window : toplevels()) {
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window)) return true;
  }
  return false;
}

void GtkApplicationInteraction::activateApplication() {
  if (shared_->presentation) return;
  // The idle source holds its own reference to the shared state.
  auto* hold = new std::shared_ptr<Shared>(shared_);
  shared_->presentation = SourceId(g_idle_add_full(G_PRIORITY_DEFAULT, presentKeyWindow, hold,
                                                   [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); }));
}

gboolean GtkApplicationInteraction::presentKeyWindow(gpointer data) {
  auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
  shared->presentation.forget();
  GtkWindow* chosen = nullptr;
  for (GtkWindow* window : toplevels()) {
    if (!shared->isWallpaperWindow(window) || !gtk_widget_get_visible(GTK_WIDGET(window)) ||
        !gtk_window_get_accept_focus(window)) {
      continue;
    }
    if (gtk_window_is_active(window)) return G_SOURCE_REMOVE;  // already holds the keyboard
    if (!chosen) chosen = window;
  }
  if (!chosen) return G_SOURCE_REMOVE;
  if (shared->giveKeyboard) {
    shared->giveKeyboard(chosen, presentationTime(chosen));
  } else {
    gtk_window_present_with_time(chosen, presentationTime(chosen));
  }
  return G_SOURCE_REMOVE;
}

Subscription GtkApplicationInteraction::monitorEscapeKey(std::function<void()> onEscape) {
  auto subscription = shared_->escapeObservers.add(std::move(onEscape));
  updateHandler(*shared_);
  return subscription;
}

Subscription GtkApplicationInteraction::observeApplicationDeactivation(std::function<void()> onDeactivation) {
  if (shared_->deactivationObservers.empty()) shared_->wasActive = applicationIsActive();
  auto subscription = shared_->deactivationObservers.add(std::move(onDeactivation));
  updateHandler(*shared_);
  return subscription;
}

void GtkApplicationInteraction::handleEvent(GdkEvent* event, gpointer data) {
  // Held for the whole event: an observer may end the adapter itself.
  const std::shared_ptr<Shared> shared = *static_cast<std::shared_ptr<Shared>*>(data);
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
    const bool escape = reinterpret_cast<GdkEventKey*>(event)->keyval == GDK_KEY_Escape;
    if (escape && event->type == GDK_KEY_PRESS) {
      if (!shared->escapeObservers.empty()) {
        shared->escapePressSwallowed = true;
        shared->escapeObservers.notify();
        return;
      }
      // The repeats of a held Escape belong to the swallowed press.
      if (shared->escapePressSwallowed) return;
    }
    if (escape && event->type == GDK_KEY_RELEASE && shared->escapePressSwallowed) {
      shared->escapePressSwallowed = false;
      updateHandler(*shared);
      return;
    }
  }
  if (event->type == GDK_FOCUS_CHANGE && shared->escapePressSwallowed) {
    // The release goes wherever the keyboard went; never hold back a later Escape.
    shared->escapePressSwallowed = false;
    updateHandler(*shared);
  }
  if (event->type == GDK_FOCUS_CHANGE && !shared->deactivationObservers.empty() && !shared->activationCheck) {
    // Judge once GTK has handled the change, and after a focus move between two
    // of our windows has completed.
    shared->activationCheck =
        SourceId(g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, checkActivation, new std::shared_ptr<Shared>(shared),
                                 [](gpointer held) { delete static_cast<std::shared_ptr<Shared>*>(held); }));
  }
  gtk_main_do_event(event);
}

gboolean GtkApplicationInteraction::checkActivation(gpointer data) {
  // A copy: an observer may end the adapter, and with it this source.
  const std::shared_ptr<Shared> shared = *static_cast<std::shared_ptr<Shared>*>(data);
  shared->activationCheck.forget();
  // Another client's keyboard grab is no deactivation: the focus stays ours.
  // While it lasts GTK hears of no focus change, so the focus is read again
  // until the grab has ended.
  const bool gtkActive = applicationIsActive();
  const bool grabbedAway = !gtkActive && x11FocusIsInThisProcess(gdk_display_get_default());
  const bool active = gtkActive || grabbedAway;
  const bool deactivated = shared->wasActive && !active;
  shared->wasActive = active;
  if (grabbedAway && !shared->deactivationObservers.empty()) {
    shared->activationCheck =
        SourceId(g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, grabRecheckMilliseconds, checkActivation,
                                    new std::shared_ptr<Shared>(shared),
                                    [](gpointer held) { delete static_cast<std::shared_ptr<Shared>*>(held); }));
  }
  if (deactivated) {
    shared->deactivationObservers.notify();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace orvelle
