/*
 * Checks how PortalAppearanceSource learns dark mode and the accent colour. It reads them from a
 * mock desktop portal on a private session bus and follows its SettingChanged signals, and it
 * falls back to GtkSettings when no portal owns the name. One DBusTestBus is created for the whole
 * suite and deleted at its end, and each portal mock lives on it. Two plain tests cover the static
 * variant parsers and shouldChooseX11Backend, the rule for picking GDK's X11 backend.
 */
#include "Displays/Linux/PortalAppearanceSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Displays/Linux/GdkBackendChoice.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/RequiredEnvironment.h"

namespace orvelle {
namespace {

using testing::DBusMock;
using testing::DBusTestBus;
using testing::skipOrFailWithoutEnvironment;
using testing::spinUntil;

constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

class PortalAppearanceSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("NO_AT_BRIDGE", "1", 1);
    buses = new DBusTestBus();
    ASSERT_TRUE(buses->isRunning());
  }
  static void TearDownTestSuite() {
    delete buses;
    buses = nullptr;
  }

  // A portal whose ReadOne answers from a table the test fills.
  std::unique_ptr<DBusMock> startPortal(const std::string& colorScheme, const std::string& accent) {
    auto portal = DBusMock::bare(*buses, G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", portalPath, settingsInterface);
    EXPECT_TRUE(portal && portal->isRunning());
    // The Python body runs for each ReadOne call, where args[0] is the namespace and args[1] the
    // key. colorScheme and accent are pasted in as Python expressions, so callers pass dbus-typed
    // literals. Any other namespace or key raises the portal's NotFound error.
    const std::string code =
        "values = {'color-scheme': " + colorScheme + ", 'accent-color': " + accent +
        "}\n"
        "if args[0] != 'org.freedesktop.appearance' or args[1] not in values:\n"
        "    raise dbus.exceptions.DBusException('no such setting', name='org.freedesktop.portal.Error.NotFound')\n"
        "ret = values[args[1]]\n";
    EXPECT_TRUE(portal->addMethod(portalPath, settingsInterface, "ReadOne", "ss", "v", code));
    return portal;
  }

  static void emitChange(DBusMock& portal, const char* key, GVariant* value) {
    // Sends SettingChanged with namespace, key and value as its three arguments, matching the ssv
    // signature; only the appearance namespace is used here.
    ASSERT_TRUE(portal.emitSignal(portalPath, settingsInterface, "SettingChanged", "ssv",
                                  g_variant_new_parsed("[<'org.freedesktop.appearance'>, <%s>, <%v>]", key, value)));
  }

  static DBusTestBus* buses;
};

DBusTestBus* PortalAppearanceSourceTest::buses = nullptr;

TEST_F(PortalAppearanceSourceTest, ReadsDarkModeAndAccentAndFollowsChanges) {
  auto portal = startPortal("dbus.UInt32(1)", "dbus.Struct((0.5, 0.0, 1.0), signature='ddd')");
  // No GtkSettings is given, so the values can only come from the mock portal.
  PortalAppearanceSource source(nullptr);
  int changes = 0;
  auto token = source.observeChanges([&] { ++changes; });
  // The ReadOne replies arrive asynchronously, so the main loop spins for up to 20 seconds until
  // the source reports its initial reads done.
  ASSERT_TRUE(spinUntil([&] { return source.hasFinishedInitialReads(); }, 20));
  EXPECT_TRUE(source.darkMode());
  ASSERT_TRUE(source.accentColor());
  EXPECT_EQ(source.accentColor()->red, 0.5);
  EXPECT_EQ(source.accentColor()->blue, 1.0);
  EXPECT_GE(changes, 1);  // the answers differ from the start-up fallback

  changes = 0;
  emitChange(*portal, "color-scheme", g_variant_new_uint32(2));
  ASSERT_TRUE(spinUntil([&] { return changes == 1; }, 10));
  EXPECT_FALSE(source.darkMode());

  // Out of range: no accent at all.
  emitChange(*portal, "accent-color", g_variant_new("(ddd)", 1.5, 0.0, 0.0));
  // A component of 1.5 lies outside 0 to 1, so the accent is dropped entirely, and that counts as
  // the second change.
  ASSERT_TRUE(spinUntil([&] { return changes == 2; }, 10));
  EXPECT_FALSE(source.accentColor());

  // The same value again is no change.
  emitChange(*portal, "color-scheme", g_variant_new_uint32(2));
  // Trace: the repeated 2 leaves changes at 2, and the switch to 1 makes darkMode true and changes
  // 3. Waiting on darkMode means both signals, delivered in order, were handled before the count
  // is checked.
  emitChange(*portal, "color-scheme", g_variant_new_uint32(1));
  ASSERT_TRUE(spinUntil([&] { return source.darkMode(); }, 10));
  EXPECT_EQ(changes, 3);
}

TEST_F(PortalAppearanceSourceTest, WithoutAPortalTheGtkSettingsDecide) {
  // The previous test's portal must be gone, otherwise the portal would answer instead of
  // GtkSettings.
  ASSERT_FALSE(buses->hasOwner(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop"));
  if (!gtk_init_check(nullptr, nullptr)) return skipOrFailWithoutEnvironment("no display for GTK settings");
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, "gtk-theme-name", "Adwaita", nullptr);
  PortalAppearanceSource source(settings);
  int changes = 0;
  auto token = source.observeChanges([&] { ++changes; });
  ASSERT_TRUE(spinUntil([&] { return source.hasFinishedInitialReads(); }, 20));
  EXPECT_FALSE(source.darkMode());
  EXPECT_FALSE(source.accentColor());

  // The theme name Adwaita-dark alone makes darkMode true, and the change is counted during
  // g_object_set itself, with no main-loop spin.
  g_object_set(settings, "gtk-theme-name", "Adwaita-dark", nullptr);
  EXPECT_TRUE(source.darkMode());
  EXPECT_EQ(changes, 1);
  // Trace: switching the theme back to Adwaita while prefer-dark turns on keeps darkMode true, so
  // nothing is counted. Turning prefer-dark off then gives light, which is the second change.
  g_object_set(settings, "gtk-theme-name", "Adwaita", "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_TRUE(source.darkMode());
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_FALSE(source.darkMode());
  EXPECT_EQ(changes, 2);
}

TEST(PortalValueTest, AcceptsOnlyWellFormedValues) {
  auto scheme = [](GVariant* value) {
    g_variant_ref_sink(value);
    auto result = PortalAppearanceSource::colorSchemeFromVariant(value);
    g_variant_unref(value);
    return result;
  };
  EXPECT_EQ(scheme(g_variant_new_uint32(1)), 1u);
  EXPECT_EQ(scheme(g_variant_new_uint32(0)), 0u);
  // 7 is rejected as out of range. An int32 1 is rejected by its type even though the number would
  // be valid, and a string is never accepted.
  EXPECT_EQ(scheme(g_variant_new_uint32(7)), std::nullopt);
  EXPECT_EQ(scheme(g_variant_new_int32(1)), std::nullopt);
  EXPECT_EQ(scheme(g_variant_new_string("dark")), std::nullopt);

  auto accent = [](GVariant* value) {
    g_variant_ref_sink(value);
    auto result = PortalAppearanceSource::accentColorFromVariant(value);
    g_variant_unref(value);
    return result.has_value();
  };
  // An accent must be exactly three doubles, each finite and within 0 to 1.
  EXPECT_TRUE(accent(g_variant_new("(ddd)", 0.0, 1.0, 0.25)));
  EXPECT_FALSE(accent(g_variant_new("(ddd)", -0.1, 0.5, 0.5)));
  EXPECT_FALSE(accent(g_variant_new("(ddd)", 0.5, 0.5, 1.01)));
  EXPECT_FALSE(accent(g_variant_new("(ddd)", 0.5, NAN, 0.5)));
  EXPECT_FALSE(accent(g_variant_new("(dd)", 0.5, 0.5)));
}

TEST(GdkBackendChoiceTest, ChoosesX11OnlyForGnomeOnWaylandWithoutLayerShell) {
  struct Case {
    GdkBackendEnvironment environment;
    bool layerShell;
    bool expected;
  };
  const std::vector<Case> cases = {
      {{"GNOME", "wayland-0", ""}, false, true},
      {{"ubuntu:GNOME", "wayland-0", ""}, false, true},
      {{"GNOME-Classic:GNOME", "wayland-0", ""}, false, true},
      {{"GNOME", "wayland-0", ""}, true, false},
      {{"GNOME", "wayland-0", "wayland"}, false, false},  // the user's choice stands
      {{"GNOME", "", ""}, false, false},                  // an X11 session
      {{"KDE", "wayland-0", ""}, false, false},
      {{"sway", "wayland-1", ""}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment.currentDesktop + " / " + c.environment.waylandDisplay + " / " + c.environment.gdkBackend);
    bool probed = false;
    EXPECT_EQ(shouldChooseX11Backend(c.environment,
                                     [&] {
                                       probed = true;
                                       return c.layerShell;
                                     }),
              c.expected);
    // Of the eight cases only the KDE one meets all four conditions: no backend set, a Wayland
    // display, no X11 expected and no layer shell. Such a session is refused without the probe
    // being run.
    if (c.environment.gdkBackend.empty() && !c.environment.waylandDisplay.empty() && !c.expected && !c.layerShell) {
      EXPECT_FALSE(probed);  // not a GNOME session: no need to ask
    }
  }
  // No compositor to ask (this test runs under X): no layer shell announced.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) {
    EXPECT_FALSE(waylandCompositorHasLayerShell());
  }
}

}  // namespace
}  // namespace orvelle
