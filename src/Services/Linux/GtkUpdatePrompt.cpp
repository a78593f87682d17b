/*
 * Shows each update step as a new GTK message dialog. present() first closes the previous window,
 * then builds the new one with its buttons, stores the answer callback and connects "response". A
 * reply is delivered once: onResponse takes the callback out, closes the window, then answers. The
 * progress window is built by the first showProgress call and only updated by later ones, until
 * another step replaces it.
 */
#include "Services/Linux/GtkUpdatePrompt.h"

#include <utility>

#include "Foundation/ApplicationIdentifier.h"
#include "Foundation/Translation.h"

namespace orvelle {

GtkUpdatePrompt::~GtkUpdatePrompt() { close(); }

void GtkUpdatePrompt::askToInstall(const AvailableUpdate& update, std::function<void(bool)> answer) {
  present(_("A new version of Orvelle is available"),
          withValues(_("Orvelle %s is available; you have %s. Install it now?"),
                     {displayVersion(update.newVersion), displayVersion(update.installedVersion)}),
          {{_("Not Now"), false}, {_("Install"), true}}, std::move(answer));
}

void GtkUpdatePrompt::showProgress(const AvailableUpdate& update, double fraction) {
  // present() clears progressBar_, and it is set only afterwards, so a non-null bar means the
  // progress window is the one shown; later calls only move the bar.
  if (!progressBar_) {
    present(withValues(_("Installing Orvelle %s\u2026"), {displayVersion(update.newVersion)}),
            _("The package manager may ask for your password."), {}, nullptr);
    progressBar_ = gtk_progress_bar_new();
    gtk_widget_set_margin_start(progressBar_, 12);
    gtk_widget_set_margin_end(progressBar_, 12);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window_));
    gtk_box_pack_end(GTK_BOX(area), progressBar_, FALSE, FALSE, 6);
    gtk_widget_show(progressBar_);
  }
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progressBar_), fraction);
}

void GtkUpdatePrompt::offerRestart(const AvailableUpdate& update, std::function<void(bool)> answer) {
  present(withValues(_("Orvelle %s is installed"), {displayVersion(update.newVersion)}), _("Restart Orvelle to use the new version."),
          {{_("Later"), false}, {_("Restart Now"), true}}, std::move(answer));
}

void GtkUpdatePrompt::showUpToDate(const std::string& installedVersion) {
  present(_("You\u2019re up to date"), withValues(_("Orvelle %s is the newest version available."), {installedVersion}), {{_("OK"), true}}, nullptr);
}

void GtkUpdatePrompt::showFailure(const std::string& message) {
  present(_("Update Error"), message, {{_("OK"), true}}, nullptr, GTK_MESSAGE_ERROR);
}

void GtkUpdatePrompt::present(const std::string& title, const std::string& detail, std::vector<std::pair<std::string, bool>> buttons,
                              std::function<void(bool)> answer, GtkMessageType type) {
  // Closing first drops the old callback without calling it, so an earlier question is never
  // answered once a new window appears.
  close();
  window_ = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(window_), "%s", detail.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), _("Software Update"));
  gtk_window_set_icon_name(GTK_WINDOW(window_), applicationIdentifier);
  for (const auto& [label, yes] : buttons) {
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(window_), label.c_str(), yes ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_REJECT);
    // The accept button is highlighted only when there is a choice; a lone "OK" stays plain.
    if (yes && buttons.size() > 1) gtk_style_context_add_class(gtk_widget_get_style_context(button), "suggested-action");
  }
  // With buttons, Enter gives accept; the progress window has none and so no default response.
  if (!buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(window_), GTK_RESPONSE_ACCEPT);
  answer_ = std::move(answer);
  response_ = connectSignal(window_, "response", &GtkUpdatePrompt::onResponse, this);
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkUpdatePrompt::close() {
  // Disconnecting before destroying the window keeps the destruction from calling onResponse.
  response_.disconnect();
  answer_ = nullptr;
  progressBar_ = nullptr;
  if (GtkWidget* window = std::exchange(window_, nullptr)) gtk_widget_destroy(window);
}

void GtkUpdatePrompt::onResponse(GtkDialog*, gint response, gpointer self) {
  auto* prompt = static_cast<GtkUpdatePrompt*>(self);
  // A window with no buttons (progress) is closed only by what follows it.
  if (prompt->progressBar_ && response == GTK_RESPONSE_DELETE_EVENT) return;
  // The callback is taken out before close(), which would otherwise clear it, and is called after
  // the window is gone, so it can present the next window itself.
  auto answer = std::exchange(prompt->answer_, nullptr);
  prompt->close();
  // Closing the window or pressing Escape arrives as a non-accept response and answers false.
  if (answer) answer(response == GTK_RESPONSE_ACCEPT);
}

}  // namespace orvelle
