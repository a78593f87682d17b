#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "Platform/GLibHandles.h"
#include "Services/UpdatePrompting.h"

namespace orvelle {

// The update windows as GTK message dialogs. One window at a time: a new one
// closes the one before without answering for it.
class GtkUpdatePrompt final : public UpdatePrompting {
 public:
  GtkUpdatePrompt() = default;
  ~GtkUpdatePrompt() override;
  GtkUpdatePrompt(const GtkUpdatePrompt&) = delete;
  GtkUpdatePrompt& operator=(const GtkUpdatePrompt&) = delete;

  void askToInstall(const AvailableUpdate& update, std::function<void(bool)> answer) override;
  void showProgress(const AvailableUpdate& update, double fraction) override;
  void offerRestart(const AvailableUpdate& update, std::function<void(bool)> answer) override;
  void showUpToDate(const std::string& installedVersion) override;
  void showFailure(const std::string& message) override;

  // The window shown now, or null (for tests).
  [[nodiscard]] GtkWidget* currentWindow() const { return window_; }

 private:
  // Shows a message dialog with `buttons` (label, answer) and calls `answer`
  // with the chosen one; closing the window answers false.
  // An error is shown as one (GTK_MESSAGE_ERROR), which screen readers
  // announce as an error alert.
  void present(const std::string& title, const std::string& detail, std::vector<std::pair<std::string, bool>> buttons,
               std::function<void(bool)> answer, GtkMessageType type = GTK_MESSAGE_INFO);
  void close();
  static void onResponse(GtkDialog* dialog, gint response, gpointer self);

  GtkWidget* window_ = nullptr;
  GtkWidget* progressBar_ = nullptr;
  std::function<void(bool)> answer_;
  SignalConnection response_;
};

}  // namespace orvelle
