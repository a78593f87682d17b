#pragma once

#include <gtk/gtk.h>

#include "Platform/GLibHandles.h"

namespace orvelle {

class SoftwareUpdateService;

// The About pane: who made the program, its version, and its updates. The
// update service may be absent (a build without one): the pane then offers
// no update controls.
class AboutPreferencesView {
 public:
  explicit AboutPreferencesView(SoftwareUpdateService* softwareUpdateService);
  AboutPreferencesView(const AboutPreferencesView&) = delete;
  AboutPreferencesView& operator=(const AboutPreferencesView&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return page_.get(); }

 private:
  SoftwareUpdateService* softwareUpdateService_;
  GObjectPtr<GtkWidget> page_;
};

}  // namespace orvelle
