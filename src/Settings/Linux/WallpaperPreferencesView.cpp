/*
 * Builds the Wallpaper pane as a GTK page and keeps it in step with WallpaperPaneModel. Widgets
 * only pass edits, clicks, chosen files and drops on to the model. The model's subscription calls
 * redraw(), which writes every widget back from the model while redrawing_ is set, so the GTK
 * signals those writes raise are ignored. The per-display rows are rebuilt whenever the list of
 * connected displays changes, and each row's widgets carry their DisplayField so the shared
 * handlers can tell which display they serve. At most one native file chooser exists; it lives
 * until the next one is opened or the view is destroyed.
 */
#include "Settings/Linux/WallpaperPreferencesView.h"

#include <handy.h>

#include "Foundation/Translation.h"
#include "Playback/WallpaperSessionCoordinator.h"
#include "Settings/Linux/FocusReportingComboBox.h"
#include "Settings/Linux/PreferencesForm.h"
#include "Settings/SettingsPane.h"
#include "Settings/SymbolIconNames.h"

namespace orvelle {

namespace {

// Marked with N_ only, so gettext can find them; each one is translated where it is used, through
// _().
const char* const addressFooter =
    N_("Any web page can be your wallpaper. Leave it empty for the built-in animated wallpaper. Use [[screenWidth]] and "
    "[[screenHeight]] in the address to pass the display size to the page.");
const char* const perDisplayFooter = N_("Give a display its own wallpaper, or leave it empty to use the address above.");
const char* const refreshFooter =
    N_("Pages that run for days can slowly use more memory; a periodic reload keeps them fresh. If the page can't load (no "
    "internet), the built-in wallpaper shows until it can.");
const char* const warningText = N_("That doesn't look like a web address.");
const char* const chooseLabel = N_("Choose\u2026");
const char* const fitName = N_("Fit for videos and pictures");
// The object-data key under which a per-display row's entry, "Choose…" button and fit picker point
// at their DisplayField; the shared row's widgets carry no such data.
const char* const displayFieldKey = "orvelle-display-field";

// An entry holds GTK_ENTRY_BUFFER_MAX_SIZE bytes less its end mark and cuts the
// rest without a word; the model refuses a draft that fills it.
static_assert(WallpaperPaneModel::longestAddress + 2 == GTK_ENTRY_BUFFER_MAX_SIZE);

// Used both for the shared address field and for each per-display field; `placeholder` is what an
// empty field shows instead of text.
GtkWidget* addressEntry(const char* placeholder) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), placeholder);
  // It grows into the room its row has left; a wider minimum would squeeze
  // the row's title (beside "Choose…" and the fit picker) into broken words.
  gtk_widget_set_hexpand(entry, TRUE);
  // The entry asks for 20 characters as its minimum width and takes any extra width from hexpand.
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 20);
  return entry;
}

// The warning line in orange, whatever the theme's own colours. `text`, when
// given, receives its label.
GtkWidget* warningLine(const char* message, GtkWidget** text = nullptr) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // freedesktopIconName returns a string_view, which need not end in a NUL, so it is copied into a
  // std::string before it is handed to GTK.
  GtkWidget* icon = gtk_image_new_from_icon_name(std::string(freedesktopIconName("exclamationmark.triangle")).c_str(),
                                                 GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  GtkWidget* label = gtk_label_new(message);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  if (text) *text = label;
  // Each call makes its own provider and adds it to the icon and the label at application
  // priority, so it wins over the theme's colour.
  GtkCssProvider* orange = gtk_css_provider_new();
  gtk_css_provider_load_from_data(orange, "* { color: #f57900; }", -1, nullptr);
  for (GtkWidget* part : {icon, label}) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(part), GTK_STYLE_PROVIDER(orange),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Each style context keeps its own reference to the provider, so this function's reference can
  // be dropped.
  g_object_unref(orange);
  gtk_container_add(GTK_CONTAINER(box), icon);
  gtk_container_add(GTK_CONTAINER(box), label);
  return box;
}

}  // namespace

// The model gets a callback that asks the session coordinator to reload the wallpaper. The lambda
// holds the coordinator by reference, so the coordinator must outlive this view.
WallpaperPreferencesView::WallpaperPreferencesView(PreferencesProviding& preferencesProvider,
                                                   WallpaperSessionCoordinator& wallpaperSessionCoordinator, ScreenProviding& screens,
                                                   WallpaperLoadStateProviding& loadStates)
    : model_(preferencesProvider, screens, [&wallpaperSessionCoordinator] { wallpaperSessionCoordinator.reloadWallpaper(); },
             &loadStates) {
  GtkWidget* page = preferencesPage(std::string(tabTitle(SettingsPane::wallpaper)).c_str(),
                                    std::string(tabIconName(SettingsPane::wallpaper)).c_str());
  // Sinking the floating reference makes page_ an owner of the page, so the page lives as long as
  // the view even when no container holds it.
  page_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(page)));

  GtkWidget* enabledSection = preferencesSection(page, nullptr, nullptr);
  enabledSwitch_ = gtk_switch_new();
  labelledRow(enabledSection, _("Show live wallpaper"), enabledSwitch_);

  GtkWidget* addressSection = preferencesSection(page, _("Web Address"), _(addressFooter));
  addressEntry_ = addressEntry(_("Built-in animated wallpaper"));
  GtkWidget* addressRow = labelledRow(addressSection, _("Web address"), addressEntry_);
  GtkWidget* warning = warningLine(_(warningText));
  warningRow_ = contentRow(addressSection, warning);
  // loadProblemText_ receives the warning's label, so redraw() can replace its text with the
  // model's message.
  loadProblemRow_ = contentRow(addressSection, warningLine(_(WallpaperPaneModel::loadProblemText), &loadProblemText_));

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // Appends "Choose…" and the fit picker to the address row and fills chooseButton_ and fitPicker_
  // through its reference parameters.
  addFileTools(addressRow, addressEntry_, chooseButton_, fitPicker_);

  GtkWidget* brackwell = gtk_button_new_with_label(_("Use Brackwell Tech Background"));
  GtkWidget* builtIn = gtk_button_new_with_label(_("Use Built-in Wallpaper"));
  // The Apply button may be a window's default, so Enter in the window presses it; onShown makes
  // it the default.
  applyButton_ = gtk_button_new_with_label(_("Apply"));
  gtk_widget_set_can_default(applyButton_, TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(applyButton_), "suggested-action");
  for (GtkWidget* button : {brackwell, builtIn, applyButton_}) gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(buttons), brackwell, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons), builtIn, FALSE, FALSE, 0);
  // The two preset buttons are packed from the start of the box and Apply from its end, so Apply
  // sits at the far side of the row.
  gtk_box_pack_end(GTK_BOX(buttons), applyButton_, FALSE, FALSE, 0);
  contentRow(addressSection, buttons);

  perDisplaySection_ = preferencesSection(page, _("Per Display"), _(perDisplayFooter));
  // PlaylistSection adds its own rows to the page over the same model; redraw() calls its
  // redraw().
  playlistSection_ = std::make_unique<PlaylistSection>(page, model_);

  GtkWidget* refreshSection = preferencesSection(page, _("Refresh"), _(refreshFooter));
  intervalPicker_ = focusReportingComboBoxNew();
  // Appended in the order of reloadIntervalChoices, so a picker index is also an index into that
  // list, which onIntervalChosen and redraw() rely on.
  for (const ReloadIntervalChoice& choice : reloadIntervalChoices) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(intervalPicker_), _(std::string(choice.label).c_str()));
  }
  labelledRow(refreshSection, _("Reload the page"), intervalPicker_);
  GtkWidget* reloadNow = gtk_button_new_with_label(_("Reload Now"));
  gtk_widget_set_halign(reloadNow, GTK_ALIGN_START);
  contentRow(refreshSection, reloadNow);

  // Everything is shown once here; redraw() then hides what the rules hide.
  gtk_widget_show_all(page);

  // "map" and "unmap" fire as the pane comes on screen and leaves it, for example when another tab
  // is chosen.
  signals_.push_back(connectSignal(page, "map", onShown, this));
  signals_.push_back(connectSignal(page, "unmap", onHidden, this));
  signals_.push_back(connectSignal(enabledSwitch_, "notify::active", onEnabledToggled, this));
  signals_.push_back(connectSignal(addressEntry_, "changed", onAddressChanged, this));
  signals_.push_back(connectSignal(addressEntry_, "activate", onAddressActivated, this));
  signals_.push_back(connectSignal(applyButton_, "clicked", onApply, this));
  signals_.push_back(connectSignal(brackwell, "clicked", onUseBrackwellTechBackground, this));
  signals_.push_back(connectSignal(builtIn, "clicked", onUseBuiltInWallpaper, this));
  signals_.push_back(connectSignal(intervalPicker_, "changed", onIntervalChosen, this));
  signals_.push_back(connectSignal(reloadNow, "clicked", onReloadNow, this));
  signals_.push_back(connectSignal(chooseButton_, "clicked", onChooseFile, this));
  signals_.push_back(connectSignal(fitPicker_, "changed", onFitChosen, this));
  signals_.push_back(connectSignal(addressEntry_, "drag-data-received", onFileDropped, this));

  // Every model change redraws the whole pane; the first redraw() below sets the widgets before
  // the page is first seen.
  modelObservation_ = model_.subscribe([this] { redraw(); });
  redraw();
}

WallpaperPreferencesView::~WallpaperPreferencesView() {
  // Handlers first: destroying the rows below must not reach this object.
  chooserResponse_.disconnect();
  // A chooser left from an earlier click is closed and destroyed together with the view.
  if (chooser_.get()) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_.get()));
  signals_.clear();
  modelObservation_.reset();
  displayFields_.clear();
}

void WallpaperPreferencesView::syncEntry(GtkWidget* entry, const std::string& text) {
  // Only a real difference is written, so the cursor stays where the person types.
  if (text != gtk_entry_get_text(GTK_ENTRY(entry))) gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
}

void WallpaperPreferencesView::redraw() {
  // While this flag is set, the handlers that write back to the model ignore the "changed" and
  // "notify" signals raised by the setters below.
  redrawing_ = true;
  gtk_switch_set_active(GTK_SWITCH(enabledSwitch_), model_.wallpaperEnabled());
  syncEntry(addressEntry_, model_.draftWallpaperAddress());
  gtk_widget_set_visible(warningRow_, model_.showsAddressWarning());
  const auto problem = model_.loadProblem();
  gtk_widget_set_visible(loadProblemRow_, problem.has_value());
  if (problem) gtk_label_set_text(GTK_LABEL(loadProblemText_), problem->c_str());
  gtk_widget_set_sensitive(applyButton_, model_.canApply());

  // The rows are rebuilt only when the list of displays differs, so typing in a field does not
  // destroy that field.
  if (model_.connectedDisplays() != shownDisplays_) rebuildDisplayFields();
  for (const auto& field : displayFields_) {
    syncEntry(field->entry, model_.draftAddress(field->displayId));
    const auto fieldProblem = model_.loadProblem(field->displayId);
    gtk_widget_set_visible(field->problemRow, fieldProblem.has_value());
    if (fieldProblem) gtk_label_set_text(GTK_LABEL(field->problemText), fieldProblem->c_str());
  }
  gtk_widget_set_visible(perDisplaySection_, model_.showsPerDisplaySection());

  // The value is used as the picker index; this works because addFileTools appends the entries in
  // the order of mediaFitChoices.
  gtk_combo_box_set_active(GTK_COMBO_BOX(fitPicker_), static_cast<int>(model_.selectedMediaFit(std::nullopt)));
  for (const auto& field : displayFields_) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(field->fitPicker), static_cast<int>(model_.selectedMediaFit(field->displayId)));
  }

  playlistSection_->redraw();
  const auto interval = model_.selectedReloadInterval();
  // An index of -1 leaves the picker with no choice shown when the model reports no interval;
  // onIntervalChosen ignores -1.
  gtk_combo_box_set_active(GTK_COMBO_BOX(intervalPicker_), interval ? static_cast<int>(*interval) : -1);
  redrawing_ = false;
}

// Each row's handlers are cut before its widgets are destroyed and before clear() frees the
// DisplayField that those widgets point at through displayFieldKey.
void WallpaperPreferencesView::rebuildDisplayFields() {
  for (auto& field : displayFields_) {
    field->changed.disconnect();
    field->activated.disconnect();
    field->choose.disconnect();
    field->fitChosen.disconnect();
    field->dropped.disconnect();
    gtk_widget_destroy(field->row);
    gtk_widget_destroy(field->problemRow);
  }
  displayFields_.clear();
  // Kept so that redraw() can tell when the display list next changes.
  shownDisplays_ = model_.connectedDisplays();
  for (const ConnectedDisplay& display : shownDisplays_) {
    auto field = std::make_unique<DisplayField>();
    field->displayId = display.id;
    field->entry = addressEntry(_("Same as above"));
    field->row = labelledRow(perDisplaySection_, display.name.c_str(), field->entry);
    addFileTools(field->row, field->entry, field->chooseButton, field->fitPicker);
    for (GtkWidget* part : {field->entry, field->chooseButton, field->fitPicker}) {
      // The entry, button and picker are tagged with this field so the handlers they share with
      // the address row (choose, fit, drop) can find the display through displayOf.
      g_object_set_data(G_OBJECT(part), displayFieldKey, field.get());
    }
    field->changed = connectSignal(field->entry, "changed", onDisplayAddressChanged, this);
    field->activated = connectSignal(field->entry, "activate", onAddressActivated, this);
    field->choose = connectSignal(field->chooseButton, "clicked", onChooseFile, this);
    field->fitChosen = connectSignal(field->fitPicker, "changed", onFitChosen, this);
    field->dropped = connectSignal(field->entry, "drag-data-received", onFileDropped, this);
    // The page's gtk_widget_show_all ran only in the constructor, so rows added later must be
    // shown here.
    gtk_widget_show_all(field->row);
    field->problemRow = contentRow(perDisplaySection_, warningLine(_(WallpaperPaneModel::loadProblemText), &field->problemText));
    gtk_widget_show_all(field->problemRow);
    // The problem row stays hidden until redraw() finds a load problem for this display.
    gtk_widget_set_visible(field->problemRow, FALSE);
    displayFields_.push_back(std::move(field));
  }
}

void WallpaperPreferencesView::onShown(GtkWidget* page, gpointer self) {
  auto* view = static_cast<WallpaperPreferencesView*>(self);
  // Every time the pane comes on screen, the model is told through paneShown().
  view->model_.paneShown();
  // _("Apply") is the window's default button only while this pane is on screen.
  if (GtkWidget* window = gtk_widget_get_toplevel(page); GTK_IS_WINDOW(window)) {
    gtk_window_set_default(GTK_WINDOW(window), view->applyButton_);
  }
}

void WallpaperPreferencesView::onHidden(GtkWidget* page, gpointer self) {
  auto* view = static_cast<WallpaperPreferencesView*>(self);
  if (GtkWidget* window = gtk_widget_get_toplevel(page); GTK_IS_WINDOW(window)) {
    // The default is cleared only if it is still Apply, so a default set by the newly shown pane
    // is kept.
    if (gtk_window_get_default_widget(GTK_WINDOW(window)) == view->applyButton_) gtk_window_set_default(GTK_WINDOW(window), nullptr);
  }
}

void WallpaperPreferencesView::onEnabledToggled(GObject* control, GParamSpec*, gpointer self) {
  auto* view = static_cast<WallpaperPreferencesView*>(self);
  if (!view->redrawing_) view->model_.setWallpaperEnabled(gtk_switch_get_active(GTK_SWITCH(control)));
}

void WallpaperPreferencesView::onAddressChanged(GtkEditable* entry, gpointer self) {
  auto* view = static_cast<WallpaperPreferencesView*>(self);
  if (!view->redrawing_) view->model_.setDraftWallpaperAddress(gtk_entry_get_text(GTK_ENTRY(entry)));
}

void WallpaperPreferencesView::onDisplayAddressChanged(GtkEditable* entry, gpointer self) {
  auto* view = static_cast<WallpaperPreferencesView*>(self);
  auto* field = static_cast<DisplayField*>(g_object_get_data(G_OBJECT(entry), displayFieldKey));
  // A null field means the entry carries no DisplayField tag; such a change is not passed on.
  if (!view->redrawing_ && field) view->model_.setDraftAddress(field->displayId, gtk_entry_get_text(GTK_ENTRY(entry)));
}

// Enter in the shared field or in any per-display field applies all drafts, as Apply does.
void WallpaperPreferencesView::onAddressActivated(GtkEntry*, gpointer self) { static_cast<WallpaperPreferencesView*>(self)->model_.applyDrafts(); }

void WallpaperPreferencesView::onApply(GtkButton*, gpointer self) { static_cast<WallpaperPreferencesView*>(self)->model_.applyDrafts(); }

void WallpaperPreferencesView::onUseBrackwellTechBackground(GtkButton*, gpointer self) {
  static_cast<WallpaperPreferencesView*>(self)->model_.useBrackwellTechBackground();
}

void WallpaperPreferencesView::onUseBuiltInWallpaper(GtkButton*, gpointer self) {
  static_cast<WallpaperPreferencesView*>(self)->model_.useBuiltInWallpaper();
}

void WallpaperPreferencesView::onIntervalChosen(GtkComboBox* picker, gpointer self) {
  auto* view = static_cast<WallpaperPreferencesView*>(self);
  const int active = gtk_combo_box_get_active(picker);
  // A negative index means no entry is active, so there is nothing to pass on.
  if (!view->redrawing_ && active >= 0) view->model_.chooseReloadInterval(static_cast<std::size_t>(active));
}

void WallpaperPreferencesView::onReloadNow(GtkButton*, gpointer self) { static_cast<WallpaperPreferencesView*>(self)->model_.reloadNow(); }

void WallpaperPreferencesView::addFileTools(GtkWidget* row, GtkWidget* entry, GtkWidget*& chooseButton, GtkWidget*& fitPicker) {
  chooseButton = gtk_button_new_with_label(_(chooseLabel));
  gtk_widget_set_valign(chooseButton, GTK_ALIGN_CENTER);
  fitPicker = focusReportingComboBoxNew();
  // Appended in the order of mediaFitChoices, so the picker index is the choice index that
  // onFitChosen passes to the model.
  for (const MediaFitChoice& choice : mediaFitChoices) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(fitPicker), _(std::string(choice.label).c_str()));
  }
  gtk_widget_set_valign(fitPicker, GTK_ALIGN_CENTER);
  gtk_widget_set_tooltip_text(fitPicker, _(fitName));
  setAccessibleName(fitPicker, _(fitName));
  gtk_container_add(GTK_CONTAINER(row), chooseButton);
  gtk_container_add(GTK_CONTAINER(row), fitPicker);
  // A file dropped on the field is chosen, as with "Choose…".
  static const GtkTargetEntry uris[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // With GTK_DEST_DEFAULT_ALL, GTK highlights the entry during a drag and requests the data on the
  // drop, which then arrives in onFileDropped.
  gtk_drag_dest_set(entry, GTK_DEST_DEFAULT_ALL, uris, 1, GDK_ACTION_COPY);
}

std::optional<std::string> WallpaperPreferencesView::displayOf(GtkWidget* widget) {
  // For a per-display widget this gives its display id; for the shared field's widgets, which
  // carry no tag, it gives nullopt.
  if (auto* field = static_cast<DisplayField*>(g_object_get_data(G_OBJECT(widget), displayFieldKey))) return field->displayId;
  return std::nullopt;
}

void WallpaperPreferencesView::onChooseFile(GtkButton* button, gpointer data) {
  auto* self = static_cast<WallpaperPreferencesView*>(data);
  // One chooser at a time; a finished one is let go only here or with the
  // view, never while GTK may still be handling its last event.
  if (self->chooser_.get()) {
    // A chooser that is still open is left as it is, and the click does nothing.
    if (gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(self->chooser_.get()))) return;
    self->chooserResponse_.disconnect();
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(self->chooser_.get()));
    self->chooser_.reset();
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(button));
  // Through the desktop's file chooser portal where there is one.
  self->chooser_ = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      _("Choose a Page, Video or Picture"), GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
      _("_Choose"), _("_Cancel")));
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, _("Pages, videos and pictures"));
  for (const char* pattern : {"*.html", "*.htm", "*.xhtml", "*.webm", "*.mp4", "*.m4v", "*.mkv", "*.mov", "*.ogv", "*.avi", "*.mpg",
                              "*.png", "*.jpg", "*.jpeg", "*.webp", "*.gif", "*.avif", "*.svg", "*.bmp", "*.apng"}) {
    gtk_file_filter_add_pattern(filter, pattern);
  }
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(self->chooser_.get()), filter);
  // Several files chosen at once make a playlist.
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(self->chooser_.get()), TRUE);
  // Remembers which field the chooser fills, so that onFileChosen can hand the files to the
  // matching display, or to the shared address when this is nullopt.
  self->chooserDisplay_ = displayOf(GTK_WIDGET(button));
  self->chooserResponse_ = connectSignal(self->chooser_.get(), "response", onFileChosen, self);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(self->chooser_.get()));
}

void WallpaperPreferencesView::onFileChosen(GtkNativeDialog* chooser, gint response, gpointer data) {
  auto* self = static_cast<WallpaperPreferencesView*>(data);
  // Cancelling or closing the chooser leaves the model as it is; the chooser itself is destroyed
  // later, in onChooseFile or in the destructor.
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    // The names are copied into std::strings before g_slist_free_full frees the list and each
    // string with g_free.
    for (GSList* file = files; file; file = file->next) paths.emplace_back(static_cast<const char*>(file->data));
    g_slist_free_full(files, g_free);
    if (!paths.empty()) self->model_.chooseFiles(self->chooserDisplay_, paths);
  }
}

void WallpaperPreferencesView::onFitChosen(GtkComboBox* picker, gpointer data) {
  auto* self = static_cast<WallpaperPreferencesView*>(data);
  const int active = gtk_combo_box_get_active(picker);
  // The target is decided by the picker's tag: its display's fit for a per-display picker, the
  // shared fit for the address row.
  if (!self->redrawing_ && active >= 0) self->model_.chooseMediaFit(displayOf(GTK_WIDGET(picker)), static_cast<std::size_t>(active));
}

void WallpaperPreferencesView::onFileDropped(GtkWidget* entry, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                             guint time, gpointer self) {
  // Taken here, not typed into the field as text.
  g_signal_stop_emission_by_name(entry, "drag-data-received");
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  // The dropped bytes are used through their length, not up to a NUL. The drop counts as taken
  // only when there is data and the model's chooseFile accepts it.
  const bool taken = bytes && length > 0 &&
                     static_cast<WallpaperPreferencesView*>(self)->model_.chooseFile(
                         displayOf(entry), std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  // The result tells the drag source whether the drop succeeded; passing FALSE for deletion keeps
  // it a copy, not a move.
  gtk_drag_finish(context, taken, FALSE, time);
}

}  // namespace orvelle
