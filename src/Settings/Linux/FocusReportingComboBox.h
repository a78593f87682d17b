#pragma once

#include <gtk/gtk.h>

namespace orvelle {

// A GtkComboBoxText that assistive technologies see as focused while its
// button has the keyboard. GTK 3 gives the focus to a button inside the combo
// box, which is not in the accessibility tree, so a plain combo box is never
// reported as focused.
GtkWidget* focusReportingComboBoxNew();

}  // namespace orvelle
