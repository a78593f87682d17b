#include "Settings/Linux/AboutPreferencesView.h"

#include <string>

#include "Settings/Linux/PreferencesForm.h"
#include "Settings/SettingsPane.h"

namespace orvelle {

AboutPreferencesView::AboutPreferencesView(SoftwareUpdateService* softwareUpdateService)
    : softwareUpdateService_(softwareUpdateService) {
  GtkWidget* page = preferencesPage(std::string(tabTitle(SettingsPane::about)).c_str(),
                                    std::string(tabIconName(SettingsPane::about)).c_str());
  page_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(page)));
  GtkWidget* identity = preferencesSection(page, nullptr, nullptr);
  GtkWidget* name = gtk_label_new("Orvelle");
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  contentRow(identity, name);
  gtk_widget_show_all(page);
}

}  // namespace orvelle
