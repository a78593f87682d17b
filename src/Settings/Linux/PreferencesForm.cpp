#include "Settings/Linux/PreferencesForm.h"

#include <handy.h>

#include <string>

namespace orvelle {

GtkWidget* preferencesPage(const char* title, const char* iconName) {
  GtkWidget* page = hdy_preferences_page_new();
  hdy_preferences_page_set_title(HDY_PREFERENCES_PAGE(page), title);
  hdy_preferences_page_set_icon_name(HDY_PREFERENCES_PAGE(page), iconName);
  return page;
}

GtkWidget* preferencesSection(GtkWidget* page, const char* header, const char* footer) {
  GtkWidget* section = hdy_preferences_group_new();
  if (header) {
    hdy_preferences_group_set_title(HDY_PREFERENCES_GROUP(section), header);
    // The group's own title label is not in the accessibility tree; name the
    // group instead, so a screen reader announces the section.
    setAccessibleName(section, header);
  }
  if (footer) {
    // A group puts widgets that are not rows below its list of rows.
    GtkWidget* label = gtk_label_new(footer);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_margin_top(label, 6);
    gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_scale_new(PANGO_SCALE_SMALL));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    gtk_container_add(GTK_CONTAINER(section), label);
  }
  gtk_container_add(GTK_CONTAINER(page), section);
  return section;
}

namespace {

// A row whose control takes the keyboard is no focus stop of its own: Tab goes
// straight into the control and on past the row. An insensitive control
// leaves the row its own stop, so the keyboard can still reach and read it.
gboolean focusIntoControl(GtkWidget* row, GtkDirectionType direction, gpointer control) {
  if (!gtk_widget_is_sensitive(GTK_WIDGET(control)) || !gtk_widget_get_visible(GTK_WIDGET(control))) return FALSE;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(row));
  if (child && gtk_widget_child_focus(child, direction)) return TRUE;
  // Leaving the control: past the row, not onto it.
  g_signal_stop_emission_by_name(row, "focus");
  return FALSE;
}

bool takesKeyboard(GtkWidget* control) {
  return GTK_IS_SWITCH(control) || GTK_IS_ENTRY(control) || GTK_IS_COMBO_BOX(control) || GTK_IS_BUTTON(control);
}

// What a row of buttons is called: their labels, as they are read out.
std::string buttonLabels(GtkWidget* content) {
  if (GTK_IS_BUTTON(content)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(content));
    return label ? label : "";
  }
  if (!GTK_IS_CONTAINER(content)) return {};
  std::string names;
  GList* children = gtk_container_get_children(GTK_CONTAINER(content));
  for (GList* child = children; child; child = child->next) {
    const std::string name = buttonLabels(GTK_WIDGET(child->data));
    if (name.empty()) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  g_list_free(children);
  return names;
}

}  // namespace

GtkWidget* labelledRow(GtkWidget* section, const char* title, GtkWidget* control) {
  GtkWidget* row = hdy_action_row_new();
  hdy_preferences_row_set_title(HDY_PREFERENCES_ROW(row), title);
  // A title longer than its row (some translations) wraps instead of ending in "…".
  hdy_action_row_set_title_lines(HDY_ACTION_ROW(row), 0);
  gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
  gtk_container_add(GTK_CONTAINER(row), control);
  if (GTK_IS_SWITCH(control)) hdy_action_row_set_activatable_widget(HDY_ACTION_ROW(row), control);
  if (takesKeyboard(control)) g_signal_connect(row, "focus", G_CALLBACK(focusIntoControl), control);
  setAccessibleName(control, title);
  setAccessibleName(row, title);
  gtk_container_add(GTK_CONTAINER(section), row);
  return row;
}

GtkWidget* contentRow(GtkWidget* section, GtkWidget* content) {
  GtkWidget* row = hdy_preferences_row_new();
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
  const std::string buttons = buttonLabels(content);
  if (!buttons.empty()) {
    setAccessibleName(row, buttons.c_str());
    g_signal_connect(row, "focus", G_CALLBACK(focusIntoControl), content);
  }
  gtk_widget_set_margin_start(content, 12);
  gtk_widget_set_margin_end(content, 12);
  gtk_widget_set_margin_top(content, 8);
  gtk_widget_set_margin_bottom(content, 8);
  gtk_container_add(GTK_CONTAINER(row), content);
  gtk_container_add(GTK_CONTAINER(section), row);
  return row;
}

void setAccessibleName(GtkWidget* widget, const char* name) {
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) atk_object_set_name(accessible, name);
}

}  // namespace orvelle
