// Interaction mode in the real program, driven the way a desktop drives it: a
// mocked StatusNotifierWatcher stands for the tray host, the menu is clicked
// through its exported dbusmenu, keys are typed through XTEST and another X
// client takes the keyboard focus.

// gtest before X11: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

#include <X11/Xlib.h>

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;
constexpr const char* applicationName = "tech.brackwell.Orvelle";

DBusTestBus* testBus = nullptr;

// Reports every key and pause the page receives, in order: each report waits
// for the one before, so a later report arriving means the earlier ones did.
const char* const keyReportingPage = R"PAGE(<!doctype html>
<html><body style="margin:0;background:#246">
<script>
  var queue = Promise.resolve();
  function report(path) { queue = queue.then(function () { return fetch(path).catch(function () {}); }); }
  document.addEventListener('keydown', function (event) { report('/key/down/' + event.key); });
  document.addEventListener('keyup', function (event) { report('/key/up/' + event.key); });
  window.orvelle.on('pause', function () { report('/event/pause'); });
  report('/event/loaded');
</script></body></html>)PAGE";

class OrvelleInteractionEndToEndTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testBus = new DBusTestBus(); }
  static void TearDownTestSuite() {
    delete testBus;
    testBus = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(testBus && testBus->isRunning());
    ASSERT_TRUE(display.isRunning());
    trayHost = DBusMock::bare(*testBus, G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                              "org.kde.StatusNotifierWatcher");
    ASSERT_TRUE(trayHost->isRunning());
    ASSERT_TRUE(trayHost->addMethod("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                                    "s", "", ""));
    ASSERT_TRUE(trayHost->addProperty("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                      "IsStatusNotifierHostRegistered", g_variant_new_boolean(TRUE)));
    ASSERT_TRUE(trayHost->addProperty("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", "ProtocolVersion",
                                      g_variant_new_int32(0)));
    ASSERT_TRUE(trayHost->addProperty("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                      "RegisteredStatusNotifierItems", g_variant_new_strv(nullptr, 0)));

    server.setPage("/wallpaper", keyReportingPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  }

  void TearDown() override {
    if (other) {
      XCloseDisplay(other);
      other = nullptr;
    }
  }

  // No XDG_SESSION_ID of its own: the menu and the keyboard are what is tested.
  std::unique_ptr<ChildProcess> launch() { return OrvelleProcessHarness::launch(harness.x11Environment(display, std::nullopt)); }

  // The object path the program registered with the tray host, once it has.
  std::optional<std::string> registeredItem() const {
    GVariantPtr calls = trayHost->call("/StatusNotifierWatcher", "org.freedesktop.DBus.Mock", "GetCalls", nullptr);
    if (!calls) return std::nullopt;
    GVariantIter* iter = nullptr;
    g_variant_get(calls.get(), "(a(tsav))", &iter);
    std::optional<std::string> path;
    guint64 time = 0;
    const gchar* method = nullptr;
    GVariantIter* arguments = nullptr;
    while (g_variant_iter_loop(iter, "(t&sav)", &time, &method, &arguments)) {
      GVariant* argument = nullptr;
      if (std::string(method) == "RegisterStatusNotifierItem" && g_variant_iter_next(arguments, "v", &argument)) {
        if (g_variant_is_of_type(argument, G_VARIANT_TYPE_STRING)) path = g_variant_get_string(argument, nullptr);
        g_variant_unref(argument);
      }
    }
    g_variant_iter_free(iter);
    return path;
  }

  GVariantPtr callProgram(const std::string& path, const char* interface, const char* method, GVariant* parameters) const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(testBus->session(), applicationName, path.c_str(), interface, method,
                                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (error) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return GVariantPtr(reply);
  }

  // The item's menu, as the tray host finds it.
  std::string menuPath(const std::string& itemPath) const {
    GVariantPtr reply = callProgram(itemPath, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
    if (!reply) return {};
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    std::string path = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return path;
  }

  // Top-level menu labels with their dbusmenu ids, in order.
  std::vector<std::pair<int, std::string>> menuLabels(const std::string& path) const {
    std::vector<std::pair<int, std::string>> labels;
    const gchar* properties[] = {"label", nullptr};
    GVariantPtr reply = callProgram(path, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, 1, properties));
    if (!reply) return labels;
    GVariant* layout = g_variant_get_child_value(reply.get(), 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant* childProperties = nullptr;
      g_variant_get_child(child, 0, "i", &id);
      childProperties = g_variant_get_child_value(child, 1);
      const gchar* label = nullptr;
      if (g_variant_lookup(childProperties, "label", "&s", &label)) labels.emplace_back(id, label);
      g_variant_unref(childProperties);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    return labels;
  }

  std::optional<int> menuItemId(const std::string& path, const std::string& label) const {
    for (const auto& [id, text] : menuLabels(path)) {
      if (text == label) return id;
    }
    return std::nullopt;
  }

  // What a tray host sends when the user clicks an item. The menu is rebuilt
  // on a later pass after each change, so the item is waited for.
  void click(const std::string& path, const std::string& label) const {
    std::optional<int> id;
    ASSERT_TRUE(spinUntil([&] { return (id = menuItemId(path, label)).has_value(); }, deadline)) << "no menu item " << label;
    callProgram(path, "com.canonical.dbusmenu", "Event",
                g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0u));
  }

  std::string focusedWindowName() const { return testing::focusedWindowName(display); }
  void typeKeys(std::vector<std::string> keys) const { testing::typeKeys(display, std::move(keys)); }

  // Another application's window takes the keyboard.
  void focusAnotherApplication() {
    other = XOpenDisplay(display.name().c_str());
    ASSERT_NE(other, nullptr);
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 200, 200, 0, 0, 0);
    XStoreName(other, window, "another application");
    XMapRaised(other, window);
    XSync(other, False);
    ASSERT_TRUE(spinUntil(
        [&] {
          XWindowAttributes attributes{};
          return XGetWindowAttributes(other, window, &attributes) && attributes.map_state == IsViewable;
        },
        deadline));
    XSetInputFocus(other, window, RevertToPointerRoot, CurrentTime);
    XSync(other, False);
  }

  // Launches the program and waits for its page and its tray registration.
  std::unique_ptr<ChildProcess> launchWithMenu(std::string& menu) {
    auto orvelle = launch();
    EXPECT_TRUE(spinUntil([&] { return server.requestCount("/event/loaded") > 0; }, deadline)) << orvelle->standardError();
    std::optional<std::string> item;
    EXPECT_TRUE(spinUntil([&] { return (item = registeredItem()).has_value(); }, deadline)) << orvelle->standardError();
    if (item) menu = menuPath(*item);
    return orvelle;
  }

  void enterInteraction(ChildProcess& orvelle, const std::string& menu, int times) {
    ASSERT_NO_FATAL_FAILURE(click(menu, "Interact with Wallpaper"));
    ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle.standardError(), "interaction mode entered") == times; }, deadline))
        << orvelle.standardError();
    // The wallpaper window takes the keyboard on its own.
    ASSERT_TRUE(spinUntil([&] { return focusedWindowName() == "Orvelle wallpaper"; }, deadline)) << focusedWindowName();
    EXPECT_TRUE(spinUntil([&] { return menuItemId(menu, "Stop Interacting").has_value(); }, deadline));
  }

  VirtualDisplay display;
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::unique_ptr<DBusMock> trayHost;
  Display* other = nullptr;
};

TEST_F(OrvelleInteractionEndToEndTests, TheMenuEntersInteractionModeKeysReachThePageAndEscapeLeavesUnseen) {
  std::string menu;
  auto orvelle = launchWithMenu(menu);
  ASSERT_FALSE(menu.empty());

  ASSERT_NO_FATAL_FAILURE(enterInteraction(*orvelle, menu, 1));
  ASSERT_NO_FATAL_FAILURE(typeKeys({"a"}));
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/key/up/a") > 0; }, deadline)) << orvelle->standardError();
  EXPECT_EQ(server.requestCount("/key/down/a"), 1);

  ASSERT_NO_FATAL_FAILURE(typeKeys({"Escape"}));
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "interaction mode left") == 1; }, deadline))
      << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return menuItemId(menu, "Interact with Wallpaper").has_value(); }, deadline));
  // Out of interaction mode the page hears no keys at all.
  ASSERT_NO_FATAL_FAILURE(typeKeys({"b"}));
  // The pause reaches the page after the keys did: once its report is in,
  // a report of Escape's press or release, or of "b", would have been too.
  ASSERT_NO_FATAL_FAILURE(click(menu, "Pause Wallpaper"));
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/event/pause") > 0; }, deadline)) << orvelle->standardError();
  EXPECT_EQ(server.requestCount("/key/down/Escape"), 0);
  EXPECT_EQ(server.requestCount("/key/up/Escape"), 0);
  EXPECT_EQ(server.requestCount("/key/down/b"), 0);
  terminateCleanly(*orvelle);
}

TEST_F(OrvelleInteractionEndToEndTests, StopInteractingAndSwitchingToAnotherApplicationLeaveInteractionMode) {
  std::string menu;
  auto orvelle = launchWithMenu(menu);
  ASSERT_FALSE(menu.empty());

  ASSERT_NO_FATAL_FAILURE(enterInteraction(*orvelle, menu, 1));
  ASSERT_NO_FATAL_FAILURE(click(menu, "Stop Interacting"));
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "interaction mode left") == 1; }, deadline))
      << orvelle->standardError();

  ASSERT_NO_FATAL_FAILURE(enterInteraction(*orvelle, menu, 2));
  ASSERT_NO_FATAL_FAILURE(focusAnotherApplication());
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "interaction mode left") == 2; }, deadline))
      << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return menuItemId(menu, "Interact with Wallpaper").has_value(); }, deadline));
  terminateCleanly(*orvelle);
}

}  // namespace
}  // namespace orvelle::testing
