/*
 * Makes a GtkComboBoxText subclass whose accessible object reports ATK_STATE_FOCUSED whenever the
 * window's focus widget is the combo box or any widget inside it. Both GTypes are registered on
 * first use. The combo class's class_init installs the accessible subclass, whose ref_state_set
 * chains to the parent and then adds the focused state. focusReportingComboBoxNew hooks focus-in
 * and focus-out on every child present at creation, and set-focus-child on the combo itself. Each
 * of these pushes a state-change notification carrying the current holdsFocus result.
 */
#include "Settings/Linux/FocusReportingComboBox.h"

#include <gtk/gtk-a11y.h>

namespace orvelle {

namespace {

// These structs only embed their parents, so the sizes given to g_type_register_static match GTK's
// own instance and class layouts.
struct ComboBoxAccessible {
  GtkComboBoxAccessible parent;
};
struct ComboBoxAccessibleClass {
  GtkComboBoxAccessibleClass parentClass;
};
struct ComboBox {
  GtkComboBoxText parent;
};
struct ComboBoxClass {
  GtkComboBoxTextClass parentClass;
};

gpointer accessibleParentClass = nullptr;
gpointer comboParentClass = nullptr;

// The keyboard is on the combo box or on something inside it.
bool holdsFocus(GtkWidget* combo) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(combo);
  if (!GTK_IS_WINDOW(toplevel)) return false;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
  // gtk_widget_has_focus is true only while the widget's toplevel also has input focus, so a combo
  // in an inactive window is not reported as focused.
  return focus && (focus == combo || gtk_widget_is_ancestor(focus, combo)) && gtk_widget_has_focus(focus);
}

AtkStateSet* refStateSet(AtkObject* object) {
  // Chaining up first keeps every state the parent computes; FOCUSED is only ever added here,
  // never removed.
  AtkStateSet* states = ATK_OBJECT_CLASS(accessibleParentClass)->ref_state_set(object);
  GtkWidget* combo = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  if (combo && holdsFocus(combo)) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  return states;
}

GType accessibleType() {
  static GType type = 0;
  if (type == 0) {
    GTypeInfo info{};
    info.class_size = sizeof(ComboBoxAccessibleClass);
    info.class_init = [](gpointer klass, gpointer) {
      // This runs once, when the class is first referenced, so the parent pointer is set before
      // any refStateSet call.
      accessibleParentClass = g_type_class_peek_parent(klass);
      ATK_OBJECT_CLASS(klass)->ref_state_set = refStateSet;
    };
    info.instance_size = sizeof(ComboBoxAccessible);
    type = g_type_register_static(GTK_TYPE_COMBO_BOX_ACCESSIBLE, "OrvelleFocusReportingComboBoxAccessible", &info, GTypeFlags{});
  }
  return type;
}

// Tells assistive technologies at once, rather than when they next ask.
void onFocusChildChanged(GtkContainer* combo, GtkWidget*, gpointer) {
  if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(combo))) {
    // It sends the current answer rather than a fixed one, so the same call announces both gaining
    // and losing focus.
    atk_object_notify_state_change(accessible, ATK_STATE_FOCUSED, holdsFocus(GTK_WIDGET(combo)));
  }
}

// Returning FALSE lets other handlers and GTK's default focus handling still run.
gboolean onFocusLeft(GtkWidget* widget, GdkEvent*, gpointer combo) {
  onFocusChildChanged(GTK_CONTAINER(combo), widget, nullptr);
  return FALSE;
}

// Every widget inside the combo box, its own internal ones included.
void watchFocusOf(GtkWidget* widget, gpointer combo) {
  g_signal_connect_after(widget, "focus-in-event", G_CALLBACK(onFocusLeft), combo);
  g_signal_connect_after(widget, "focus-out-event", G_CALLBACK(onFocusLeft), combo);
  // gtk_container_forall also visits internal children such as the combo's own button, which
  // gtk_container_foreach would skip.
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), watchFocusOf, combo);
}

GType comboType() {
  static GType type = 0;
  if (type == 0) {
    GTypeInfo info{};
    info.class_size = sizeof(ComboBoxClass);
    info.class_init = [](gpointer klass, gpointer) {
      comboParentClass = g_type_class_peek_parent(klass);
      // This must be set in class_init, before any instance exists, so gtk_widget_get_accessible
      // creates the subclass.
      gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), accessibleType());
    };
    info.instance_size = sizeof(ComboBox);
    type = g_type_register_static(GTK_TYPE_COMBO_BOX_TEXT, "OrvelleFocusReportingComboBox", &info, GTypeFlags{});
  }
  return type;
}

}  // namespace

GtkWidget* focusReportingComboBoxNew() {
  GtkWidget* combo = GTK_WIDGET(g_object_new(comboType(), nullptr));
  gtk_container_forall(GTK_CONTAINER(combo), watchFocusOf, combo);
  // set-focus-child fires as the keyboard moves into or out of the combo's direct children.
  g_signal_connect(combo, "set-focus-child", G_CALLBACK(onFocusChildChanged), nullptr);
  return combo;
}

}  // namespace orvelle
