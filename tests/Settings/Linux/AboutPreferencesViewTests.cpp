/*
 * Builds the GTK About view against a fake update service and inspects its widgets directly:
 * visible label texts, the website link button, the automatic-checks switch and the check-now
 * button. The fake's observable values, canCheck and unavailable, are changed after construction
 * to check that the view follows them live, and its recorded writes and check count show what the
 * controls did. A null service gives a view with no update controls.
 */
#include "Settings/Linux/AboutPreferencesView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BuildConfiguration.h"
#include "Settings/AboutPaneContent.h"
#include "fakes/FakeSoftwareUpdateService.h"

namespace orvelle {
namespace {

using testing::FakeSoftwareUpdateService;

// Every visible label's text inside `widget` (section headers are internal children).
void collectLabels(GtkWidget* widget, std::vector<std::string>& texts) {
  // A hidden widget is skipped with its whole subtree, so text inside a hidden container does not
  // count as shown.
  if (!gtk_widget_get_visible(widget)) return;
  if (GTK_IS_LABEL(widget)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
  if (GTK_IS_CONTAINER(widget)) {
    // forall, unlike foreach, also visits internal children such as section headers; the
    // capture-free lambda converts to a plain callback, and the vector travels through the
    // gpointer.
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer found) { collectLabels(child, *static_cast<std::vector<std::string>*>(found)); },
        &texts);
  }
}
bool showsText(GtkWidget* widget, const std::string& text) {
  std::vector<std::string> texts;
  collectLabels(widget, texts);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class AboutPreferencesViewTests : public ::testing::Test {
 protected:
  // gtk_init_check returns false where no display can be opened; the fatal assertion in SetUp
  // skips the test body instead of touching GTK.
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  // The fixture is rebuilt for each test, so each test starts with a fresh fake.
  FakeSoftwareUpdateService service;
};

TEST_F(AboutPreferencesViewTests, ShowsIdentityVersionUpdatesAndTheWebsite) {
  AboutPreferencesView view(&service);
  for (const std::string& text :
       {std::string("Orvelle"), std::string("Version ") + build::shortVersion + " (" + build::buildNumber + ")",
        std::string("Part of the Kestrin Suite by Brackwell Technologies Limited."), std::string("Updates"),
        std::string("Orvelle checks for a new version once a day and asks before installing it. Every update is signed by "
                    "Brackwell Technologies."),
        std::string("More")}) {
    EXPECT_TRUE(showsText(view.widget(), text)) << text;
  }
  // Link label and address both come from the build constants.
  EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(view.websiteLink()))), build::websiteTitle);
  EXPECT_EQ(std::string(gtk_link_button_get_uri(GTK_LINK_BUTTON(view.websiteLink()))), build::websiteAddress);
  EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(view.checkNowButton()))), "Check for Updates Now");
}

TEST_F(AboutPreferencesViewTests, TheSwitchShowsTheSettingAndAFlipWritesItOnce) {
  struct Case {
    const char* name;
    bool stored;
  };
  for (const Case& c : {Case{"on", true}, Case{"off", false}}) {
    SCOPED_TRACE(c.name);
    // A service for each case, so writes from the first case are not counted in the second.
    FakeSoftwareUpdateService own;
    own.automaticChecks = c.stored;
    AboutPreferencesView view(&own);
    EXPECT_EQ(gtk_switch_get_active(GTK_SWITCH(view.automaticChecksSwitch())), c.stored);
    EXPECT_TRUE(own.automaticChecksWrites.empty()) << "showing the pane writes nothing";
    // Setting the switch from code fires the same handler as a person flipping it, so exactly one
    // write of the new value is expected.
    gtk_switch_set_active(GTK_SWITCH(view.automaticChecksSwitch()), !c.stored);
    EXPECT_EQ(own.automaticChecksWrites, std::vector<bool>{!c.stored});
  }
}

TEST_F(AboutPreferencesViewTests, TheButtonFollowsWhetherACheckMayStartAndStartsOne) {
  AboutPreferencesView view(&service);
  GtkWidget* button = view.checkNowButton();
  // The button is insensitive until the fake says a check may start, and follows each later change
  // of canCheck.
  EXPECT_FALSE(gtk_widget_get_sensitive(button));
  service.canCheck.set(true);
  EXPECT_TRUE(gtk_widget_get_sensitive(button));
  gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_EQ(service.checks, 1);
  service.canCheck.set(false);
  EXPECT_FALSE(gtk_widget_get_sensitive(button));
}

TEST_F(AboutPreferencesViewTests, WhereUpdatesCannotWorkThePaneSaysWhyInPlaceOfTheDailyPromise) {
  const std::string reason = "Updates need PackageKit, which is not installed. Install the packagekit package to get updates.";
  AboutPreferencesView view(&service);
  EXPECT_TRUE(gtk_widget_get_sensitive(view.automaticChecksSwitch()));
  EXPECT_TRUE(showsText(view.widget(), about::updatesFooter));
  EXPECT_FALSE(showsText(view.widget(), reason));

  // Known only after the pane is made, as the package manager answers late.
  service.unavailable.set(reason);
  EXPECT_TRUE(showsText(view.widget(), reason));
  EXPECT_FALSE(showsText(view.widget(), about::updatesFooter)) << "no promise of a daily check that cannot run";
  EXPECT_FALSE(gtk_widget_get_sensitive(view.automaticChecksSwitch()));
  // The switch is insensitive yet keeps its stored value, and nothing is written.
  EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(view.automaticChecksSwitch()))) << "the setting is left as it was";
  EXPECT_FALSE(gtk_widget_get_sensitive(view.checkNowButton()));
  EXPECT_TRUE(service.automaticChecksWrites.empty());

  // A pane made while updates cannot work says so from the start.
  AboutPreferencesView later(&service);
  EXPECT_TRUE(showsText(later.widget(), reason));
  EXPECT_FALSE(gtk_widget_get_sensitive(later.automaticChecksSwitch()));
}

TEST_F(AboutPreferencesViewTests, WithoutAnUpdateServiceThereAreNoUpdateControls) {
  // With no service, both update controls are null and the Updates section is absent, while the
  // identity part still shows.
  AboutPreferencesView view(nullptr);
  EXPECT_EQ(view.automaticChecksSwitch(), nullptr);
  EXPECT_EQ(view.checkNowButton(), nullptr);
  EXPECT_FALSE(showsText(view.widget(), "Updates"));
  EXPECT_TRUE(showsText(view.widget(), "Orvelle"));
}

}  // namespace
}  // namespace orvelle
