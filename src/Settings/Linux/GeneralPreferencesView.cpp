#include "Settings/Linux/GeneralPreferencesView.h"

#include <string>

#include "Settings/Linux/PreferencesForm.h"
#include "Settings/SettingsPane.h"

namespace orvelle {

GeneralPreferencesView::GeneralPreferencesView() {
  GtkWidget* page = preferencesPage(std::string(tabTitle(SettingsPane::general)).c_str(),
                                    std::string(tabIconName(SettingsPane::general)).c_str());
  page_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(page)));
  gtk_widget_show_all(page);
}

}  // namespace orvelle
