/*
 * Builds the About settings page in GTK: an identity row, an updates section bound to the update
 * service, and a website link. The switch writes the automatic-check setting and the button starts
 * a check. Two subscriptions keep the button's sensitivity and the unavailable-reason row in step
 * with the service. Without a service the updates section is never built, its widget fields stay
 * null and showAvailability never runs.
 */
#include "Settings/Linux/AboutPreferencesView.h"

#include <string>

#include "BuildConfiguration.h"
#include "Foundation/ApplicationIdentifier.h"
#include "Foundation/Translation.h"
#include "Services/SoftwareUpdateService.h"
#include "Settings/AboutPaneContent.h"
#include "Settings/Linux/PreferencesForm.h"
#include "Settings/SettingsPane.h"

namespace orvelle {

namespace {

constexpr const char* applicationIconName = applicationIdentifier;
// What the tray shows when the program's own icon is not installed (a build tree).
constexpr const char* fallbackIconName = "preferences-desktop-wallpaper";

// Builds a left-aligned wrapping label. The attribute list is unreffed after being set, because
// the label holds its own reference; a scale of exactly 1.0 adds no scale attribute.
GtkWidget* label(const char* text, double scale, bool semibold, bool dimmed) {
  GtkWidget* widget = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(widget), 0);
  gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
  PangoAttrList* attributes = pango_attr_list_new();
  if (scale != 1.0) pango_attr_list_insert(attributes, pango_attr_scale_new(scale));
  if (semibold) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
  gtk_label_set_attributes(GTK_LABEL(widget), attributes);
  pango_attr_list_unref(attributes);
  if (dimmed) gtk_style_context_add_class(gtk_widget_get_style_context(widget), "dim-label");
  return widget;
}

}  // namespace

AboutPreferencesView::AboutPreferencesView(SoftwareUpdateService* softwareUpdateService)
    : softwareUpdateService_(softwareUpdateService) {
  GtkWidget* page = preferencesPage(std::string(tabTitle(SettingsPane::about)).c_str(),
                                    std::string(tabIconName(SettingsPane::about)).c_str());
  // g_object_ref_sink takes the floating reference, so page_ owns the page before any window packs
  // it and releases it when the view goes.
  page_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(page)));
  addIdentity(page);
  if (softwareUpdateService_) addUpdates(page);
  addMore(page);
  gtk_widget_show_all(page);
  // Runs after gtk_widget_show_all, which reveals every child; only then can it hide either the
  // reason row or the footer.
  if (softwareUpdateService_) showAvailability();
}

AboutPreferencesView::~AboutPreferencesView() = default;

void AboutPreferencesView::addIdentity(GtkWidget* page) {
  GtkWidget* section = preferencesSection(page, nullptr, nullptr);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_widget_set_valign(row, GTK_ALIGN_CENTER);

  const bool installedIcon = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), applicationIconName);
  // Falls back to a generic wallpaper icon when the theme lacks the program's own.
  GtkWidget* icon = gtk_image_new_from_icon_name(installedIcon ? applicationIconName : fallbackIconName, GTK_ICON_SIZE_DIALOG);
  // The pixel size overrides the dialog size, and the size request reserves 64 by 64 whichever
  // icon is shown.
  gtk_image_set_pixel_size(GTK_IMAGE(icon), 64);
  gtk_widget_set_size_request(icon, 64, 64);
  gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
  setAccessibleName(icon, _("Orvelle icon"));
  gtk_container_add(GTK_CONTAINER(row), icon);

  GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_valign(lines, GTK_ALIGN_CENTER);
  gtk_container_add(GTK_CONTAINER(lines), label(about::applicationName, PANGO_SCALE_X_LARGE, true, false));
  gtk_container_add(GTK_CONTAINER(lines), label(aboutVersionLine().c_str(), 1.0, false, true));
  gtk_container_add(GTK_CONTAINER(lines), label(_(about::familyLine), PANGO_SCALE_SMALL, false, true));
  gtk_container_add(GTK_CONTAINER(row), lines);

  contentRow(section, row);
  // 4 points above and below, beside the row's own padding.
  gtk_widget_set_margin_top(row, 12);
  gtk_widget_set_margin_bottom(row, 12);
}

void AboutPreferencesView::addUpdates(GtkWidget* page) {
  GtkWidget* section = preferencesSection(page, _(about::updatesHeader), nullptr);

  // Why updates cannot work here, first in the section, where it is read before the controls.
  GtkWidget* reasonBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  // Top-aligned so the icon stays beside the first line when the reason wraps.
  GtkWidget* warning = gtk_image_new_from_icon_name("dialog-warning-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_valign(warning, GTK_ALIGN_START);
  gtk_container_add(GTK_CONTAINER(reasonBox), warning);
  // Starts empty; showAvailability fills it once the service's answer is known.
  unavailableReasonLabel_ = label("", 1.0, false, false);
  gtk_widget_set_hexpand(unavailableReasonLabel_, TRUE);
  gtk_container_add(GTK_CONTAINER(reasonBox), unavailableReasonLabel_);
  // The whole row is kept so the warning icon hides together with the text.
  unavailableReasonRow_ = contentRow(section, reasonBox);

  automaticChecksSwitch_ = gtk_switch_new();
  gtk_switch_set_active(GTK_SWITCH(automaticChecksSwitch_), softwareUpdateService_->automaticallyChecksForUpdates());
  labelledRow(section, _(about::automaticChecksTitle), automaticChecksSwitch_);
  // Connected after the first value is shown, so only a flip writes.
  switchChanged_ = connectSignal(automaticChecksSwitch_, "notify::active", &AboutPreferencesView::onSwitchActive, this);

  checkNowButton_ = gtk_button_new_with_label(_(about::checkNowTitle));
  gtk_widget_set_halign(checkNowButton_, GTK_ALIGN_START);
  contentRow(section, checkNowButton_);
  checkNowClicked_ = connectSignal(checkNowButton_, "clicked", &AboutPreferencesView::onCheckNow, this);
  // Set once now, then kept current by the subscription below.
  gtk_widget_set_sensitive(checkNowButton_, softwareUpdateService_->canCheckForUpdates());
  // Captures this; canCheckObservation_ is destroyed before page_ releases the button, so the
  // callback cannot reach a freed widget.
  canCheckObservation_ = softwareUpdateService_->subscribeCanCheckForUpdates([this] {
    gtk_widget_set_sensitive(checkNowButton_, softwareUpdateService_->canCheckForUpdates());
  });

  // The section's footer, below its rows: the promise of a daily check, or nothing where none can run.
  updatesFooter_ = label(_(about::updatesFooter), PANGO_SCALE_SMALL, false, true);
  gtk_widget_set_margin_top(updatesFooter_, 6);
  gtk_container_add(GTK_CONTAINER(section), updatesFooter_);
  // Subscribed only after every widget showAvailability touches exists, since a change may arrive
  // at any time from here on.
  unavailableReasonObservation_ = softwareUpdateService_->subscribeUnavailableReason([this] { showAvailability(); });
}

void AboutPreferencesView::showAvailability() {
  const auto reason = softwareUpdateService_->unavailableReason();
  // Clearing the text while updates work keeps an old reason from lingering in the hidden label.
  gtk_label_set_text(GTK_LABEL(unavailableReasonLabel_), reason ? reason->c_str() : "");
  gtk_widget_set_visible(unavailableReasonRow_, reason.has_value());
  // Exactly one of the reason row and the footer is visible.
  gtk_widget_set_visible(updatesFooter_, !reason);
  // The setting stays as the person left it, but cannot be changed while it would do nothing.
  gtk_widget_set_sensitive(automaticChecksSwitch_, !reason);
}

void AboutPreferencesView::addMore(GtkWidget* page) {
  GtkWidget* section = preferencesSection(page, _(about::moreHeader), nullptr);
  // A link button opens its address in the person's browser when activated.
  websiteLink_ = gtk_link_button_new_with_label(build::websiteAddress, build::websiteTitle);
  gtk_widget_set_halign(websiteLink_, GTK_ALIGN_START);
  contentRow(section, websiteLink_);
}

// "notify::active" fires on every change of the property, including changes made in code; each one
// writes the setting through the service.
void AboutPreferencesView::onSwitchActive(GObject* control, GParamSpec*, gpointer self) {
  auto* view = static_cast<AboutPreferencesView*>(self);
  view->softwareUpdateService_->setAutomaticallyChecksForUpdates(gtk_switch_get_active(GTK_SWITCH(control)));
}

void AboutPreferencesView::onCheckNow(GtkButton*, gpointer self) {
  // User clicks arrive only while the button is sensitive, which the subscription ties to
  // canCheckForUpdates.
  static_cast<AboutPreferencesView*>(self)->softwareUpdateService_->checkForUpdates();
}

}  // namespace orvelle
