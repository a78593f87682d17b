#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "Displays/AppearanceProviding.h"
#include "Foundation/ObserverList.h"
#include "Platform/DBusSignalSubscription.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// Dark mode and accent colour from the desktop portal's settings
// (org.freedesktop.appearance: "color-scheme" 1 = prefer dark, 2 = prefer
// light; "accent-color" as three sRGB components from 0 to 1, anything out of
// that range meaning no accent), read asynchronously and followed through the
// SettingChanged signal. Without a portal, or while it has not answered, or
// when it states no preference, dark mode comes from GTK's settings
// (gtk-application-prefer-dark-theme, or a theme name ending in "-dark" or
// ":dark"), and there is no accent colour.
class PortalAppearanceSource final : public AppearanceProviding {
 public:
  // `settings` may be null (no GTK fallback).
  explicit PortalAppearanceSource(GtkSettings* settings);
  ~PortalAppearanceSource() override;

  PortalAppearanceSource(const PortalAppearanceSource&) = delete;
  PortalAppearanceSource& operator=(const PortalAppearanceSource&) = delete;

  [[nodiscard]] bool darkMode() const override;
  [[nodiscard]] std::optional<AccentComponents> accentColor() const override { return accentColor_; }
  [[nodiscard]] Subscription observeChanges(std::function<void()> action) override;

  // Both initial portal reads have finished, with an answer or without (for tests).
  [[nodiscard]] bool hasFinishedInitialReads() const { return pendingReads_ == 0; }

  // The portal's value types, checked: 0, 1 or 2, and components within 0..1.
  static std::optional<std::uint32_t> colorSchemeFromVariant(GVariant* value);
  static std::optional<AccentComponents> accentColorFromVariant(GVariant* value);

 private:
  struct State {
    bool darkMode = false;
    std::optional<AccentComponents> accent;
    bool operator==(const State& other) const {
      if (darkMode != other.darkMode || accent.has_value() != other.accent.has_value()) return false;
      return !accent || (accent->red == other.accent->red && accent->green == other.accent->green &&
                         accent->blue == other.accent->blue);
    }
  };

  [[nodiscard]] bool gtkPrefersDark() const;
  [[nodiscard]] State state() const { return State{darkMode(), accentColor_}; }
  void reportIfChanged();
  void read(const char* key, bool useOldMethod);
  void takeSetting(const char* key, GVariant* value);

  static void onSessionBus(GObject* source, GAsyncResult* result, gpointer self);
  static void onReadFinished(GObject* source, GAsyncResult* result, gpointer request);
  static void onSettingChanged(GDBusConnection* connection, const gchar* sender, const gchar* path,
                               const gchar* interface, const gchar* signal, GVariant* parameters, gpointer self);
  static void onGtkSettingChanged(GObject* settings, GParamSpec* property, gpointer self);

  std::optional<std::uint32_t> colorScheme_;
  std::optional<AccentComponents> accentColor_;
  // What observers were last told about.
  State reported_;
  int pendingReads_ = 2;
  ObserverList<> observers_;
  GObjectPtr<GtkSettings> settings_;
  GObjectPtr<GDBusConnection> bus_;
  // Last, so they end first.
  CancellableOwner cancellable_;
  SignalConnection darkThemeChanged_;
  SignalConnection themeNameChanged_;
  DBusSignalSubscription signalSubscription_;
};

}  // namespace orvelle
