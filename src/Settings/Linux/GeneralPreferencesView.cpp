/*
 * Builds the General settings page from preference sections and keeps it in step with two models:
 * GeneralPaneModel for the switches and EnergyUsageSectionModel for the live energy figures. Model
 * subscriptions call redraw() and redrawEnergy(), which write model state into the widgets. The
 * user's toggles flow back through the notify::active handlers into the model. redrawing_ stops a
 * switch set during redraw from echoing back as a user change. Energy rows follow the section's
 * map and unmap, which tell the energy model the section was shown or left.
 */
#include "Settings/Linux/GeneralPreferencesView.h"

#include <handy.h>

#include <string>

#include "Foundation/Translation.h"
#include "Playback/WallpaperSessionCoordinator.h"
#include "Settings/Linux/PreferencesForm.h"
#include "Settings/SettingsPane.h"
#include "Settings/SymbolIconNames.h"

namespace orvelle {

namespace {

// The footers speak of the computer where the original wording names one
// make of it, and leave out the parts about that make's own system settings.
const char* const startupFooter = N_("Start your live wallpaper automatically when you log in to your computer.");
const char* const menuBarFooter = N_("With the icon hidden, Settings stays reachable by opening the app again.");
// N_ only marks these strings for extraction; they are translated with _() where the page is
// built.
const char* const energyFooter =
    N_("Measured live every 2 seconds while this window is open: Orvelle plus the WebKit processes that run your wallpaper "
    "pages. GPU is the share of the graphics chip's time spent on the wallpaper.");
const char* const powerFooter =
    N_("Wallpapers always pause while the displays sleep, the screen is locked, or the computer is running hot. Pages "
    "covered by full-screen apps stop rendering on their own.");

// Each call builds a fresh attribute list that replaces the label's earlier attributes. A scale of
// 1.0 adds no scale attribute. The list is unreffed once the label holds it.
void scaleFont(GtkWidget* label, double scale, bool equalWidthDigits) {
  PangoAttrList* attributes = pango_attr_list_new();
  if (scale != 1.0) pango_attr_list_insert(attributes, pango_attr_scale_new(scale));
  // The OpenType feature "tnum" gives digits equal widths, so right-aligned figures don't shift as
  // their values change.
  if (equalWidthDigits) pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum=1"));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
}

// A right-aligned, empty value label that redrawEnergy fills in once figures exist.
GtkWidget* figureLabel() {
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(label), 1);
  scaleFont(label, 1.0, true);
  return label;
}

// "dim-label" is the GTK style class that draws text in a fainter colour.
void dim(GtkWidget* widget) { gtk_style_context_add_class(gtk_widget_get_style_context(widget), "dim-label"); }

}  // namespace

GeneralPreferencesView::GeneralPreferencesView(PreferencesProviding& preferencesProvider,
                                               WallpaperSessionCoordinator& wallpaperSessionCoordinator,
                                               WallpaperEnergyMonitor& energyMonitor,
                                               LaunchAtLoginConfigurator& launchAtLoginConfigurator, bool canSetDesktopPictures)
    : model_(preferencesProvider, launchAtLoginConfigurator, canSetDesktopPictures),
      energy_(energyMonitor, [&wallpaperSessionCoordinator] { return wallpaperSessionCoordinator.playbackDecision(); }),
      dotColour_(GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new())) {
  GtkWidget* page = preferencesPage(std::string(tabTitle(SettingsPane::general)).c_str(),
                                    std::string(tabIconName(SettingsPane::general)).c_str());
  // ref_sink turns the new page's floating reference into one held by page_, so the page outlives
  // any container it is added to or removed from.
  page_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(page)));

  GtkWidget* startup = preferencesSection(page, _("Startup"), _(startupFooter));
  launchAtLoginSwitch_ = gtk_switch_new();
  labelledRow(startup, _("Launch Orvelle at login"), launchAtLoginSwitch_);

  GtkWidget* menuBar = preferencesSection(page, _("Menu Bar"), _(menuBarFooter));
  // Each entry pairs a switch with its model key; redraw and onPreferenceToggled both walk this
  // vector.
  preferenceSwitches_.push_back({GeneralPaneModel::Switch::menuBarIconVisible, gtk_switch_new()});
  labelledRow(menuBar, _("Show menu bar icon"), preferenceSwitches_.back().control);

  buildEnergySection(page);

  GtkWidget* power = preferencesSection(page, _("Power"), _(powerFooter));
  preferenceSwitches_.push_back({GeneralPaneModel::Switch::pauseInLowPowerMode, gtk_switch_new()});
  labelledRow(power, _("Pause in Low Power Mode"), preferenceSwitches_.back().control);
  preferenceSwitches_.push_back({GeneralPaneModel::Switch::pauseWhenOnBattery, gtk_switch_new()});
  labelledRow(power, _("Pause on battery power"), preferenceSwitches_.back().control);

  // The footer text comes from the model rather than a fixed string.
  GtkWidget* desktop = preferencesSection(page, _("Desktop Integration"), model_.desktopIntegrationFooter());
  preferenceSwitches_.push_back({GeneralPaneModel::Switch::synchronizeSystemWallpaper, gtk_switch_new()});
  labelledRow(desktop, _("Match system wallpaper to the live wallpaper"), preferenceSwitches_.back().control);

  // Everything is shown once here; redrawEnergy() then hides what is not due.
  gtk_widget_show_all(page);

  // map fires every time the page is mapped, so paneShown runs on each showing, not only the
  // first.
  signals_.push_back(connectSignal(page, "map", onShown, this));
  // notify::active also fires for switches set from code, which is why the handlers check
  // redrawing_.
  signals_.push_back(connectSignal(launchAtLoginSwitch_, "notify::active", onLaunchAtLoginToggled, this));
  for (const PreferenceSwitch& control : preferenceSwitches_) {
    signals_.push_back(connectSignal(control.control, "notify::active", onPreferenceToggled, this));
  }

  modelObservation_ = model_.subscribe([this] { redraw(); });
  energyObservation_ = energy_.subscribe([this] { redrawEnergy(); });
  // A new playback decision redraws the energy rows, because energy_ reads that decision through
  // the lambda given above.
  decisionObservation_ = wallpaperSessionCoordinator.subscribeToPlaybackDecision([this] { redrawEnergy(); });
  // Draws the current state once, before any model notification arrives.
  redraw();
  redrawEnergy();
}

GeneralPreferencesView::~GeneralPreferencesView() {
  // Handlers first, so unmapping the widgets later cannot reach this object;
  // the energy model then ends its observation if the section was on screen.
  signals_.clear();
  modelObservation_.reset();
  energyObservation_.reset();
  decisionObservation_.reset();
}

// Builds a "Measuring…" row, shown while no figures exist, and five figure rows shown once they
// do. Both impact rows carry the title "Energy impact", but redrawEnergy shows only one of them at
// a time.
void GeneralPreferencesView::buildEnergySection(GtkWidget* page) {
  GtkWidget* section = preferencesSection(page, _("Energy Use"), _(energyFooter));

  GtkWidget* measuring = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  spinner_ = gtk_spinner_new();
  GtkWidget* measuringText = gtk_label_new(_("Measuring…"));
  dim(measuringText);
  gtk_widget_set_valign(spinner_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(measuringText, GTK_ALIGN_CENTER);
  gtk_container_add(GTK_CONTAINER(measuring), spinner_);
  gtk_container_add(GTK_CONTAINER(measuring), measuringText);
  measuringRow_ = labelledRow(section, _("Energy impact"), measuring);

  GtkWidget* impact = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // The dot's colour comes from the per-widget CSS provider dotColour_, added at application
  // priority so it wins over the theme. redrawEnergy rewrites it.
  impactDot_ = gtk_image_new_from_icon_name(std::string(freedesktopIconName("circle.fill")).c_str(), GTK_ICON_SIZE_MENU);
  gtk_style_context_add_provider(gtk_widget_get_style_context(impactDot_), GTK_STYLE_PROVIDER(dotColour_.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Announced as a picture of the level, not by its icon's name ("Record").
  if (AtkObject* dot = gtk_widget_get_accessible(impactDot_)) atk_object_set_role(dot, ATK_ROLE_IMAGE);
  // A first name only; redrawEnergy replaces it with one that includes the current level.
  setAccessibleName(impactDot_, _("Energy impact level"));
  impactName_ = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(impact), impactDot_);
  gtk_container_add(GTK_CONTAINER(impact), impactName_);
  impactRow_ = labelledRow(section, _("Energy impact"), impact);
  // The level is what a screen reader should announce for the row.
  setAccessibleName(impactName_, _("Energy impact"));

  graphicsValue_ = figureLabel();
  graphicsRow_ = labelledRow(section, _("Graphics (GPU)"), graphicsValue_);
  processorValue_ = figureLabel();
  processorRow_ = labelledRow(section, _("Processor (CPU)"), processorValue_);
  memoryValue_ = figureLabel();
  memoryRow_ = labelledRow(section, _("Memory"), memoryValue_);

  adviceLine_ = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(adviceLine_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(adviceLine_), 0);
  dim(adviceLine_);
  // Draws the advice at 92% of the normal font size, below the figures above it.
  scaleFont(adviceLine_, 0.92, false);
  setAccessibleName(adviceLine_, _("Energy advice"));
  // A plain label holds no buttons, so contentRow gives this row neither an accessible name nor a
  // focus hook.
  adviceRow_ = contentRow(section, adviceLine_);

  signals_.push_back(connectSignal(section, "map", onEnergyShown, this));
  signals_.push_back(connectSignal(section, "unmap", onEnergyLeft, this));
}

void GeneralPreferencesView::redraw() {
  // The flag brackets every write so the notify::active handlers ignore the signals these writes
  // cause.
  redrawing_ = true;
  gtk_switch_set_active(GTK_SWITCH(launchAtLoginSwitch_), model_.launchAtLoginEnabled());
  for (const PreferenceSwitch& control : preferenceSwitches_) {
    gtk_switch_set_active(GTK_SWITCH(control.control), model_.isOn(control.preference));
    // Sensitivity follows isAvailable, and an insensitive switch leaves its row a focus stop of
    // its own.
    gtk_widget_set_sensitive(control.control, model_.isAvailable(control.preference));
  }
  redrawing_ = false;
}

void GeneralPreferencesView::redrawEnergy() {
  // figures is an optional that stays empty while still measuring.
  const auto figures = energy_.figures();
  // For example, with no figures the measuring row shows with its spinner running, the five rows
  // are hidden, and the function returns early.
  gtk_widget_set_visible(measuringRow_, !figures);
  if (figures) {
    gtk_spinner_stop(GTK_SPINNER(spinner_));
  } else {
    gtk_spinner_start(GTK_SPINNER(spinner_));
  }
  for (GtkWidget* row : {impactRow_, graphicsRow_, processorRow_, memoryRow_, adviceRow_}) gtk_widget_set_visible(row, figures.has_value());
  if (!figures) return;

  GdkRGBA colour;
  // A named theme colour is tried first, through the dot's style context. The fallback string is
  // parsed when no name is given or the theme does not define it.
  const bool themed = figures->dotColour.themeColourName &&
                      gtk_style_context_lookup_color(gtk_widget_get_style_context(impactDot_),
                                                     std::string(*figures->dotColour.themeColourName).c_str(), &colour);
  if (!themed) gdk_rgba_parse(&colour, std::string(figures->dotColour.fallback).c_str());
  gchar* colourText = gdk_rgba_to_string(&colour);
  // For example, opaque pure red becomes "rgb(255,0,0)", which gives the CSS "image { color:
  // rgb(255,0,0); }". The symbolic icon is drawn in that colour.
  const std::string css = std::string("image { color: ") + colourText + "; }";
  g_free(colourText);
  // Loading again replaces the provider's earlier rule. A length of -1 means the string is read up
  // to its terminating NUL.
  gtk_css_provider_load_from_data(dotColour_.get(), css.c_str(), -1, nullptr);

  gtk_label_set_text(GTK_LABEL(impactName_), figures->impactName.c_str());
  // withValues puts the level's name in place of %s, so the dot is read out with its level, not
  // just its fixed name.
  setAccessibleName(impactDot_, withValues(_("Energy impact level: %s"), {figures->impactName}).c_str());
  gtk_label_set_text(GTK_LABEL(graphicsValue_), figures->graphics.c_str());
  gtk_label_set_text(GTK_LABEL(processorValue_), figures->processor.c_str());
  gtk_label_set_text(GTK_LABEL(memoryValue_), figures->memory.c_str());
  gtk_label_set_text(GTK_LABEL(adviceLine_), figures->advice.c_str());
}

// Runs on every map of the page, for example each time its tab is selected again.
void GeneralPreferencesView::onShown(GtkWidget*, gpointer self) { static_cast<GeneralPreferencesView*>(self)->model_.paneShown(); }

void GeneralPreferencesView::onEnergyShown(GtkWidget*, gpointer self) {
  auto* view = static_cast<GeneralPreferencesView*>(self);
  view->energy_.sectionShown();
  // Redraws at once, so the rows match the current figures without waiting for the next
  // notification.
  view->redrawEnergy();
}

void GeneralPreferencesView::onEnergyLeft(GtkWidget*, gpointer self) { static_cast<GeneralPreferencesView*>(self)->energy_.sectionLeft(); }

void GeneralPreferencesView::onLaunchAtLoginToggled(GObject* control, GParamSpec*, gpointer self) {
  auto* view = static_cast<GeneralPreferencesView*>(self);
  // Stores the switch's new state only when the user made the change.
  if (!view->redrawing_) view->model_.setLaunchAtLoginEnabled(gtk_switch_get_active(GTK_SWITCH(control)));
}

void GeneralPreferencesView::onPreferenceToggled(GObject* control, GParamSpec*, gpointer self) {
  auto* view = static_cast<GeneralPreferencesView*>(self);
  if (view->redrawing_) return;
  // Finds the switch that fired by comparing objects; a control not in the vector is ignored.
  for (const PreferenceSwitch& preference : view->preferenceSwitches_) {
    if (G_OBJECT(preference.control) == control) {
      view->model_.set(preference.preference, gtk_switch_get_active(GTK_SWITCH(control)));
      return;
    }
  }
}

}  // namespace orvelle
