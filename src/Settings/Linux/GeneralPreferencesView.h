#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "Platform/GLibHandles.h"
#include "Settings/EnergyUsageSectionModel.h"
#include "Settings/GeneralPaneModel.h"

namespace orvelle {

class WallpaperSessionCoordinator;

// The General pane: launch at login, the menu bar icon, the live energy
// figures, the power pauses and desktop-picture matching. A view over
// GeneralPaneModel and EnergyUsageSectionModel, which hold its rules.
class GeneralPreferencesView {
 public:
  // All four must outlive the view. `canSetDesktopPictures`: whether this
  // desktop has a picture Orvelle knows how to set.
  GeneralPreferencesView(PreferencesProviding& preferencesProvider, WallpaperSessionCoordinator& wallpaperSessionCoordinator,
                         WallpaperEnergyMonitor& energyMonitor, LaunchAtLoginConfigurator& launchAtLoginConfigurator,
                         bool canSetDesktopPictures);
  ~GeneralPreferencesView();
  GeneralPreferencesView(const GeneralPreferencesView&) = delete;
  GeneralPreferencesView& operator=(const GeneralPreferencesView&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return page_.get(); }

 private:
  struct PreferenceSwitch {
    GeneralPaneModel::Switch preference;
    GtkWidget* control;
  };

  void buildEnergySection(GtkWidget* page);
  void redraw();
  void redrawEnergy();

  static void onShown(GtkWidget* page, gpointer self);
  static void onEnergyShown(GtkWidget* section, gpointer self);
  static void onEnergyLeft(GtkWidget* section, gpointer self);
  static void onLaunchAtLoginToggled(GObject* control, GParamSpec* property, gpointer self);
  static void onPreferenceToggled(GObject* control, GParamSpec* property, gpointer self);

  GeneralPaneModel model_;
  EnergyUsageSectionModel energy_;
  bool redrawing_ = false;

  GObjectPtr<GtkWidget> page_;
  GtkWidget* launchAtLoginSwitch_ = nullptr;
  std::vector<PreferenceSwitch> preferenceSwitches_;

  GtkWidget* measuringRow_ = nullptr;
  GtkWidget* spinner_ = nullptr;
  GtkWidget* impactRow_ = nullptr;
  GtkWidget* impactDot_ = nullptr;
  GtkWidget* impactName_ = nullptr;
  GtkWidget* graphicsRow_ = nullptr;
  GtkWidget* graphicsValue_ = nullptr;
  GtkWidget* processorRow_ = nullptr;
  GtkWidget* processorValue_ = nullptr;
  GtkWidget* memoryRow_ = nullptr;
  GtkWidget* memoryValue_ = nullptr;
  GtkWidget* adviceRow_ = nullptr;
  GtkWidget* adviceLine_ = nullptr;
  GObjectPtr<GtkCssProvider> dotColour_;

  Subscription modelObservation_;
  Subscription energyObservation_;
  Subscription decisionObservation_;
  std::vector<SignalConnection> signals_;
};

}  // namespace orvelle
