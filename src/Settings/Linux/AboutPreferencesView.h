#pragma once

#include <gtk/gtk.h>

#include "Foundation/Subscription.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

class SoftwareUpdateService;

// The About pane: the program's icon, name, version and family; its updates
// (a switch for the automatic checks and a button for a check now, which is
// enabled only while the update service says a check may start); and a link
// to the family's website. Where updates cannot work, the pane says why, in
// place of the daily-check promise, and both controls are insensitive. The
// update service may be absent (a build without one): the pane then offers no
// update controls.
class AboutPreferencesView {
 public:
  explicit AboutPreferencesView(SoftwareUpdateService* softwareUpdateService);
  ~AboutPreferencesView();
  AboutPreferencesView(const AboutPreferencesView&) = delete;
  AboutPreferencesView& operator=(const AboutPreferencesView&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return page_.get(); }

  // The controls, for tests.
  [[nodiscard]] GtkWidget* automaticChecksSwitch() const { return automaticChecksSwitch_; }
  [[nodiscard]] GtkWidget* checkNowButton() const { return checkNowButton_; }
  [[nodiscard]] GtkWidget* websiteLink() const { return websiteLink_; }
  // Why updates cannot work; hidden while they can.
  [[nodiscard]] GtkWidget* unavailableReasonLabel() const { return unavailableReasonLabel_; }

 private:
  void addIdentity(GtkWidget* page);
  void addUpdates(GtkWidget* page);
  void addMore(GtkWidget* page);
  void showAvailability();
  static void onSwitchActive(GObject* control, GParamSpec* property, gpointer self);
  static void onCheckNow(GtkButton* button, gpointer self);

  SoftwareUpdateService* softwareUpdateService_;
  GObjectPtr<GtkWidget> page_;
  GtkWidget* automaticChecksSwitch_ = nullptr;  // inside page_
  GtkWidget* checkNowButton_ = nullptr;         // inside page_
  GtkWidget* websiteLink_ = nullptr;            // inside page_
  GtkWidget* unavailableReasonRow_ = nullptr;   // inside page_
  GtkWidget* unavailableReasonLabel_ = nullptr; // inside page_
  GtkWidget* updatesFooter_ = nullptr;          // inside page_
  // Ends first.
  Subscription canCheckObservation_;
  Subscription unavailableReasonObservation_;
  SignalConnection switchChanged_;
  SignalConnection checkNowClicked_;
};

}  // namespace orvelle
