#pragma once

#include <gtk/gtk.h>

#include "Platform/GLibHandles.h"

namespace orvelle {

// The General pane. It holds its place among the tabs; its switches and the
// energy figures come with their own work.
class GeneralPreferencesView {
 public:
  GeneralPreferencesView();
  GeneralPreferencesView(const GeneralPreferencesView&) = delete;
  GeneralPreferencesView& operator=(const GeneralPreferencesView&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return page_.get(); }

 private:
  GObjectPtr<GtkWidget> page_;
};

}  // namespace orvelle
