/*
 * Builds the playlist section with two focus-reporting combo boxes, one for the rotation and one
 * for the order. Their rows are appended in array order, so a row's index is the choice index
 * passed to WallpaperPaneModel. redraw pulls both selections and the section's visibility from the
 * model. redrawing_ stops the resulting "changed" signals from writing back. The user's picks
 * reach the model through onRotationChosen and onOrderChosen.
 */
#include "Settings/Linux/PlaylistSection.h"

#include <string>

#include "Foundation/Translation.h"
#include "Settings/Linux/FocusReportingComboBox.h"
#include "Settings/Linux/PreferencesForm.h"

namespace orvelle {

namespace {

const char* const playlistFooter =
    N_("A folder, or several addresses and files one a line, makes a playlist: each display shows one entry at a time.");

}  // namespace

PlaylistSection::PlaylistSection(GtkWidget* page, WallpaperPaneModel& model) : model_(model) {
  section_ = preferencesSection(page, _("Playlist"), _(playlistFooter));
  rotationPicker_ = focusReportingComboBoxNew();
  for (const PlaylistRotationChoice& choice : playlistRotationChoices) {
    // Copying the label into a std::string gives _() a NUL-terminated string; the translation is
    // looked up when the section is built.
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(rotationPicker_), _(std::string(choice.label).c_str()));
  }
  labelledRow(section_, _("Change the wallpaper"), rotationPicker_);
  orderPicker_ = focusReportingComboBoxNew();
  for (const std::string_view label : playlistOrderChoices) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(orderPicker_), _(std::string(label).c_str()));
  }
  labelledRow(section_, _("Order"), orderPicker_);
  signals_.push_back(connectSignal(rotationPicker_, "changed", onRotationChosen, this));
  signals_.push_back(connectSignal(orderPicker_, "changed", onOrderChosen, this));
}

void PlaylistSection::redraw() {
  redrawing_ = true;
  const auto rotation = model_.selectedPlaylistRotation();
  // With no rotation, -1 clears the selection and the picker shows no entry.
  gtk_combo_box_set_active(GTK_COMBO_BOX(rotationPicker_), rotation ? static_cast<int>(*rotation) : -1);
  gtk_combo_box_set_active(GTK_COMBO_BOX(orderPicker_), static_cast<int>(model_.selectedPlaylistOrder()));
  // The section is hidden whenever the model says it has no playlist to show.
  gtk_widget_set_visible(section_, model_.showsPlaylistSection());
  redrawing_ = false;
}

void PlaylistSection::onRotationChosen(GtkComboBox* picker, gpointer self) {
  auto* section = static_cast<PlaylistSection*>(self);
  const int active = gtk_combo_box_get_active(picker);
  // active is -1 when no entry is selected, as redraw sets it with no rotation. That case and
  // redraws never reach the model.
  if (!section->redrawing_ && active >= 0) section->model_.choosePlaylistRotation(static_cast<std::size_t>(active));
}

void PlaylistSection::onOrderChosen(GtkComboBox* picker, gpointer self) {
  auto* section = static_cast<PlaylistSection*>(self);
  const int active = gtk_combo_box_get_active(picker);
  // The same guard as for rotation, so only a real pick by the user changes the order.
  if (!section->redrawing_ && active >= 0) section->model_.choosePlaylistOrder(static_cast<std::size_t>(active));
}

}  // namespace orvelle
