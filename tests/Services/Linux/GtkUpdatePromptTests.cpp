/*
 * Exercises GtkUpdatePrompt through the dialog it currently shows, which currentWindow() exposes.
 * The fixture reads the dialog's text and button labels through GObject properties and drives
 * answers with gtk_dialog_response. The tests check the wording of install questions, restart
 * offers, progress, up-to-date and failure windows, and that each button's response reaches the
 * answer callback. They also check that a question or alert leaves currentWindow() null once
 * answered, while a progress window stays. A newer window replaces the current one without
 * answering it.
 */
#include "Services/Linux/GtkUpdatePrompt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvelle {
namespace {

// Installed 1.0.0-1, available 1.0.0-2. The windows show these as "1.0.0 (1)" and "1.0.0 (2)".
const AvailableUpdate update{"orvelle;1.0.0-2;amd64;brackwell", "1.0.0-1", "1.0.0-2"};

class GtkUpdatePromptTests : public ::testing::Test {
 protected:
  // gtk_init_check returns false when no display can be opened. The assertion then stops the test
  // before any widget call is made.
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // g_object_get hands back a newly allocated copy of a string property, or null. It is copied
  // into a std::string and freed, and null becomes "".
  std::string property(const char* name) const {
    gchar* value = nullptr;
    g_object_get(prompt.currentWindow(), name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
  }
  // Returns "" when the dialog has no button for that response, so a missing button fails the
  // label comparison instead of crashing.
  std::string buttonLabel(GtkResponseType response) const {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(prompt.currentWindow()), response);
    return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
  }

  GtkUpdatePrompt prompt;
};

TEST_F(GtkUpdatePromptTests, QuestionsNameTheVersionsAndTheirButtonsAnswer) {
  struct Case {
    const char* name;
    bool restartOffer;
    GtkResponseType response;
    bool answer;
  };
  // DELETE_EVENT is the response a dialog gets when its window is closed, and it answers false
  // like "Not Now".
  const Case cases[] = {
      {"Install", false, GTK_RESPONSE_ACCEPT, true},
      {"Not Now", false, GTK_RESPONSE_REJECT, false},
      {"closing the question", false, GTK_RESPONSE_DELETE_EVENT, false},
      {"Restart Now", true, GTK_RESPONSE_ACCEPT, true},
      {"Later", true, GTK_RESPONSE_REJECT, false},
  };
  // The same prompt is reused for every case, so each case has to end with currentWindow() null
  // for the next to start from nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<bool> answered;
    if (c.restartOffer) {
      prompt.offerRestart(update, [&](bool yes) { answered = yes; });
      EXPECT_EQ(property("text"), "Orvelle 1.0.0 (2) is installed");
      EXPECT_EQ(buttonLabel(GTK_RESPONSE_ACCEPT), "Restart Now");
      EXPECT_EQ(buttonLabel(GTK_RESPONSE_REJECT), "Later");
    } else {
      prompt.askToInstall(update, [&](bool yes) { answered = yes; });
      EXPECT_EQ(property("text"), "A new version of Orvelle is available");
      EXPECT_EQ(property("secondary-text"), "Orvelle 1.0.0 (2) is available; you have 1.0.0 (1). Install it now?");
      EXPECT_EQ(buttonLabel(GTK_RESPONSE_ACCEPT), "Install");
      EXPECT_EQ(buttonLabel(GTK_RESPONSE_REJECT), "Not Now");
    }
    ASSERT_NE(prompt.currentWindow(), nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(prompt.currentWindow()));
    gtk_dialog_response(GTK_DIALOG(prompt.currentWindow()), c.response);
    // The callback runs synchronously inside gtk_dialog_response, so the answer can be checked
    // straight away.
    EXPECT_EQ(answered, c.answer);
    EXPECT_EQ(prompt.currentWindow(), nullptr);
  }
}

TEST_F(GtkUpdatePromptTests, ProgressFollowsTheFractionAndANewWindowReplacesItWithoutAnswering) {
  std::optional<bool> answered;
  prompt.askToInstall(update, [&](bool yes) { answered = yes; });
  // Showing progress over an open question replaces it, and the question's callback is never
  // called.
  prompt.showProgress(update, 0);
  EXPECT_FALSE(answered.has_value()) << "replacing a question answers nothing";
  EXPECT_EQ(property("text"), "Installing Orvelle 1.0.0 (2)\u2026");
  GtkWidget* progressWindow = prompt.currentWindow();
  prompt.showProgress(update, 0.4);
  // A later fraction updates the existing window rather than creating a new one.
  EXPECT_EQ(prompt.currentWindow(), progressWindow) << "one progress window throughout";
  gtk_dialog_response(GTK_DIALOG(progressWindow), GTK_RESPONSE_DELETE_EVENT);
  EXPECT_EQ(prompt.currentWindow(), progressWindow) << "closing it does not stop the installation";

  // A failure alert replaces the progress window.
  prompt.showFailure("The update to version 1.0.0 (2) could not be installed: not-authorized");
  EXPECT_EQ(property("text"), "Update Error");
  EXPECT_EQ(property("secondary-text"), "The update to version 1.0.0 (2) could not be installed: not-authorized");
  gtk_dialog_response(GTK_DIALOG(prompt.currentWindow()), GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(prompt.currentWindow(), nullptr);
  // The answer stays empty through progress and failure, so the question's callback was dropped
  // rather than run late.
  EXPECT_FALSE(answered.has_value());
}

TEST_F(GtkUpdatePromptTests, UpToDateNamesTheInstalledVersion) {
  prompt.showUpToDate("1.0.0 (1)");
  EXPECT_EQ(property("text"), "You\u2019re up to date");
  EXPECT_EQ(property("secondary-text"), "Orvelle 1.0.0 (1) is the newest version available.");
  EXPECT_EQ(buttonLabel(GTK_RESPONSE_ACCEPT), "OK");
}

TEST_F(GtkUpdatePromptTests, AFailureIsAnErrorAlertInThePersonsWords) {
  const std::string message =
      "Orvelle could not look for a new version because this computer is offline. Try again once it is connected to the internet.";
  prompt.showFailure(message);
  GtkWidget* window = prompt.currentWindow();
  ASSERT_NE(window, nullptr);
  GtkMessageType type = GTK_MESSAGE_OTHER;
  // message-type selects the dialog's kind. As the ATK checks below show, an error type gives the
  // window the alert role and the name "Error".
  g_object_get(window, "message-type", &type, nullptr);
  EXPECT_EQ(type, GTK_MESSAGE_ERROR);
  EXPECT_EQ(property("text"), "Update Error");
  EXPECT_EQ(property("secondary-text"), message);
  // What the accessibility bridge hands to a screen reader.
  AtkObject* accessible = gtk_widget_get_accessible(window);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_ALERT);
  EXPECT_STREQ(atk_object_get_name(accessible), "Error");

  // Other windows are not announced as errors.
  prompt.showUpToDate("1.0.0 (1)");
  g_object_get(prompt.currentWindow(), "message-type", &type, nullptr);
  EXPECT_EQ(type, GTK_MESSAGE_INFO);
  // An info dialog is given some name other than "Error".
  EXPECT_STRNE(atk_object_get_name(gtk_widget_get_accessible(prompt.currentWindow())), "Error");
}

}  // namespace
}  // namespace orvelle
