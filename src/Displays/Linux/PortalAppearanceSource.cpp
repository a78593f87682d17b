/*
 * Tracks whether the desktop prefers a dark appearance and which accent colour it uses, taken from
 * the XDG settings portal with GTK's own settings as the fallback. The constructor records the
 * state at once and opens the session bus asynchronously. Once connected, it subscribes to
 * SettingChanged and reads color-scheme and accent-color, retrying with the older Read method when
 * ReadOne is unknown. Every path that may change a value ends in reportIfChanged, which compares
 * state() with the last reported one, so observers hear only real changes. The bus and read
 * callbacks return without touching the object when their call was cancelled.
 */
#include "Displays/Linux/PortalAppearanceSource.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Foundation/Log.h"

namespace orvelle {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* colorSchemeKey = "color-scheme";
constexpr const char* accentColorKey = "accent-color";

// The old Read method wraps the value in one variant more than ReadOne.
GVariantPtr unwrapped(GVariant* value) {
  // Peels any depth of nested variants, so Read's variant-in-variant and ReadOne's single variant
  // both end as the bare value.
  GVariantPtr current(g_variant_ref(value));
  while (current && g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) current.reset(g_variant_get_variant(current.get()));
  return current;
}

bool endsWith(const std::string& text, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// One outstanding Read/ReadOne call.
struct ReadRequest {
  PortalAppearanceSource* source;
  const char* key;
  bool usedOldMethod;
};

}  // namespace

// reported_ starts at the state before any portal answer, so a later answer that changes nothing
// notifies no one.
PortalAppearanceSource::PortalAppearanceSource(GtkSettings* settings) : settings_(GObjectPtr<GtkSettings>::retain(settings)) {
  reported_ = state();
  if (settings) {
    darkThemeChanged_ = connectSignal(settings, "notify::gtk-application-prefer-dark-theme", onGtkSettingChanged, this);
    themeNameChanged_ = connectSignal(settings, "notify::gtk-theme-name", onGtkSettingChanged, this);
  }
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), onSessionBus, this);
}

PortalAppearanceSource::~PortalAppearanceSource() = default;

bool PortalAppearanceSource::darkMode() const {
  // Portal values: 1 prefers dark, 2 prefers light; 0 or no answer leaves the choice to GTK.
  if (colorScheme_ == 1u) return true;
  if (colorScheme_ == 2u) return false;
  return gtkPrefersDark();
}

bool PortalAppearanceSource::gtkPrefersDark() const {
  if (!settings_) return false;
  gboolean preferDark = FALSE;
  gchar* rawThemeName = nullptr;
  g_object_get(settings_.get(), "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &rawThemeName, nullptr);
  const GCharPtr themeName(rawThemeName);
  const std::string theme = themeName ? themeName.get() : "";
  // A theme named like "Adwaita-dark" or "Adwaita:dark" counts as dark even without the
  // prefer-dark flag.
  return preferDark || endsWith(theme, "-dark") || endsWith(theme, ":dark");
}

Subscription PortalAppearanceSource::observeChanges(std::function<void()> action) { return observers_.add(std::move(action)); }

void PortalAppearanceSource::reportIfChanged() {
  const State now = state();
  if (now == reported_) return;
  reported_ = now;
  observers_.notify();
}

std::optional<std::uint32_t> PortalAppearanceSource::colorSchemeFromVariant(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  const auto scheme = g_variant_get_uint32(value);
  // Values above 2 are treated as no answer, the same as a wrongly typed value.
  if (scheme > 2) return std::nullopt;
  return scheme;
}

std::optional<AccentComponents> PortalAppearanceSource::accentColorFromVariant(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("(ddd)"))) return std::nullopt;
  AccentComponents color;
  g_variant_get(value, "(ddd)", &color.red, &color.green, &color.blue);
  for (double component : {color.red, color.green, color.blue}) {
    // Every component must be finite and within [0, 1]; a single bad component rejects the whole
    // colour.
    if (!std::isfinite(component) || component < 0 || component > 1) return std::nullopt;
  }
  return color;
}

void PortalAppearanceSource::takeSetting(const char* key, GVariant* value) {
  // A null or wrongly typed value stores nullopt, which for the colour scheme sends darkMode back
  // to the GTK fallback.
  const GVariantPtr plain = value ? unwrapped(value) : nullptr;
  if (std::strcmp(key, colorSchemeKey) == 0) {
    colorScheme_ = colorSchemeFromVariant(plain.get());
  } else if (std::strcmp(key, accentColorKey) == 0) {
    accentColor_ = accentColorFromVariant(plain.get());
  }
  reportIfChanged();
}

void PortalAppearanceSource::onSessionBus(GObject*, GAsyncResult* result, gpointer data) {
  GErrorOut error;
  auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
  if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the source is gone
  auto* self = static_cast<PortalAppearanceSource*>(data);
  if (!connection) {
    // No reads will be issued without a bus, so none are counted as pending.
    self->pendingReads_ = 0;
    Logger(LogCategory::desktopwindows).info(std::string("no session bus; appearance from GTK settings: ") + error.message());
    return;
  }
  self->bus_ = std::move(connection);
  self->signalSubscription_ = subscribeToSignal(self->bus_.get(), portalName, settingsInterface, "SettingChanged", portalPath,
                                                appearanceNamespace, onSettingChanged, self);
  // Subscribed before the reads so that a change made while they are in flight is not missed.
  self->read(colorSchemeKey, false);
  self->read(accentColorKey, false);
}

void PortalAppearanceSource::read(const char* key, bool useOldMethod) {
  // Heap-allocated because the call outlives this frame; onReadFinished takes ownership and frees
  // it on every path.
  auto* request = new ReadRequest{this, key, useOldMethod};
  g_dbus_connection_call(bus_.get(), portalName, portalPath, settingsInterface, useOldMethod ? "Read" : "ReadOne",
                         g_variant_new("(ss)", appearanceNamespace, key), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_.get(), onReadFinished, request);
}

void PortalAppearanceSource::onReadFinished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ReadRequest> request(static_cast<ReadRequest*>(data));
  GErrorOut error;
  const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the source is gone
  auto* self = request->source;
  if (!reply) {
    // Portals before version 2 know only Read.
    if (!request->usedOldMethod && error.matches(G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      // The retry leaves pendingReads_ unchanged, since the same read is still outstanding.
      self->read(request->key, true);
      return;
    }
    --self->pendingReads_;
    return;  // no portal, or no such setting: the fallback stays
  }
  --self->pendingReads_;
  GVariant* rawValue = nullptr;
  g_variant_get(reply.get(), "(v)", &rawValue);
  const GVariantPtr value(rawValue);
  self->takeSetting(request->key, value.get());
}

void PortalAppearanceSource::onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                              GVariant* parameters, gpointer data) {
  // Checked first because the (&s&sv) unpacking below would fail on any other shape.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* settingNamespace = nullptr;
  const gchar* key = nullptr;
  GVariant* rawValue = nullptr;
  g_variant_get(parameters, "(&s&sv)", &settingNamespace, &key, &rawValue);
  const GVariantPtr value(rawValue);
  auto* self = static_cast<PortalAppearanceSource*>(data);
  if (std::strcmp(settingNamespace, appearanceNamespace) == 0) {
    if (std::strcmp(key, colorSchemeKey) == 0) {
      self->takeSetting(colorSchemeKey, value.get());
    } else if (std::strcmp(key, accentColorKey) == 0) {
      self->takeSetting(accentColorKey, value.get());
    }
  }
}

void PortalAppearanceSource::onGtkSettingChanged(GObject*, GParamSpec*, gpointer data) {
  // Reported only when the effective value changes (the portal may override it).
  static_cast<PortalAppearanceSource*>(data)->reportIfChanged();
}

}  // namespace orvelle
