#pragma once

#include <gtk/gtk.h>

namespace orvelle {

// Small builders for the grouped forms of the settings panes, so every pane
// draws headers, rows and footers alike.

// A page of the settings window: one tab with its title and icon.
GtkWidget* preferencesPage(const char* title, const char* iconName);

// A section: `header` above its rows (none when null) and `footer` below them
// in a small, dimmed font (none when null). Rows are added with gtk_container_add.
GtkWidget* preferencesSection(GtkWidget* page, const char* header, const char* footer);

// A row showing `title` at the leading side and `control` at the trailing
// side. The control is named after the title for assistive technologies, as
// a screen reader would announce it.
GtkWidget* labelledRow(GtkWidget* section, const char* title, GtkWidget* control);

// A row holding `content` across its whole width.
GtkWidget* contentRow(GtkWidget* section, GtkWidget* content);

// The name assistive technologies read for `widget`.
void setAccessibleName(GtkWidget* widget, const char* name);

}  // namespace orvelle
