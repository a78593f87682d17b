// The tray menu's GTK side, read back from the widgets it builds. The menu and
// the indicator's status are local state; which icon shows follows a mocked
// tray host on a private session bus.

#include <gtest/gtest.h>

#include "App/Linux/TrayMenu.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/TrayHostMock.h"
#include "fixtures/VirtualDisplay.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {
namespace {

using testing::VirtualDisplay;

// What one row of the built menu shows.
struct Row {
  // Separators carry only kind; sameRows ignores their other fields.
  MenuEntry::Kind kind = MenuEntry::Kind::item;
  std::string title;
  bool sensitive = false;
  std::string accelerator;  // as GTK labels it, "" for none
  std::string iconName;     // the status row's image
};

// gtk_container_get_children returns a list the caller frees but widgets it does not own, so only
// the list is freed and the pointers stay valid while the menu keeps its children.
std::vector<GtkWidget*> items(GtkMenu* menu) {
  std::vector<GtkWidget*> result;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child; child = child->next) result.push_back(GTK_WIDGET(child->data));
  g_list_free(children);
  return result;
}

// Passed through gtk_accel_group_find's user data: the closure to look for going in, its key
// coming out.
struct FoundKey {
  GClosure* closure;
  std::optional<GtkAccelKey> key;
};

// gtk_accel_group_find stops at the first entry for which this returns true, so it selects the
// group entry bound to the item's own closure.
gboolean matchesClosure(GtkAccelKey*, GClosure* closure, gpointer data) {
  return closure == static_cast<FoundKey*>(data)->closure;
}

// The visible accelerator that activates `item`, labelled as GTK shows it.
std::string acceleratorOf(GtkWidget* item) {
  std::string label;
  // An item can carry several closures; if more than one has a visible key, the last one's label
  // is kept.
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* entry = closures; entry; entry = entry->next) {
    FoundKey found{static_cast<GClosure*>(entry->data), std::nullopt};
    // A closure not connected to any accelerator group has no key, so it is skipped.
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(found.closure);
    if (!group) continue;
    if (GtkAccelKey* key = gtk_accel_group_find(group, matchesClosure, &found)) found.key = *key;
    // Only keys flagged visible count, so an item with a hidden binding reads as having no
    // shortcut (""), matching what its label shows.
    if (found.key && (found.key->accel_flags & GTK_ACCEL_VISIBLE)) {
      // GTK's own rendering of the key, e.g. Control with keyval p gives "Ctrl+P", which is the
      // form the model's shortcut text is compared against.
      gchar* text = gtk_accelerator_get_label(found.key->accel_key, found.key->accel_mods);
      label = text;
      g_free(text);
    }
  }
  g_list_free(closures);
  return label;
}

std::vector<Row> rows(GtkMenu* menu) {
  std::vector<Row> result;
  for (GtkWidget* widget : items(menu)) {
    Row row;
    row.sensitive = gtk_widget_get_sensitive(widget);
    // Checked before reading a label, since a separator is also a menu item but has no title.
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      row.kind = MenuEntry::Kind::separator;
      result.push_back(row);
      continue;
    }
    row.title = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
    // GtkImageMenuItem is deprecated; the macros silence only that warning around its use.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (GTK_IS_IMAGE_MENU_ITEM(widget)) {
      row.kind = MenuEntry::Kind::status;
      GtkWidget* image = gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(widget));
      const gchar* name = nullptr;
      if (image && GTK_IS_IMAGE(image)) gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
      row.iconName = name ? name : "";
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    row.accelerator = acceleratorOf(widget);
    result.push_back(row);
  }
  return result;
}

// What the model says the rows must be.
std::vector<Row> expectedRows(const MenuState& state) {
  std::vector<Row> result;
  for (const MenuEntry& entry : menuEntries(state)) {
    Row row;
    // A note is a plain insensitive item to GTK.
    row.kind = entry.kind == MenuEntry::Kind::note ? MenuEntry::Kind::item : entry.kind;
    // Separators are set insensitive only for uniformity; sameRows never compares their
    // sensitivity.
    row.sensitive = entry.kind == MenuEntry::Kind::separator ? false : entry.enabled;
    if (entry.kind != MenuEntry::Kind::separator) row.title = entry.title;
    if (entry.kind == MenuEntry::Kind::status) row.iconName = freedesktopIconName(entry.symbol);
    // The model's shortcut text (e.g. "Ctrl+P") must equal GTK's label for the bound key for rows
    // to match.
    row.accelerator = entry.shortcut;
    result.push_back(row);
  }
  return result;
}

// Used only in failure messages: one line per row, with its title, " (insensitive)",
// "[accelerator]" and "icon name" appended as they apply.
std::string describe(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) {
    if (row.kind == MenuEntry::Kind::separator) {
      text += "  ---\n";
      continue;
    }
    text += "  " + row.title + (row.sensitive ? "" : " (insensitive)") +
            (row.accelerator.empty() ? "" : " [" + row.accelerator + "]") +
            (row.iconName.empty() ? "" : " icon " + row.iconName) + "\n";
  }
  return text;
}

// Different lengths fail at once, before any row is compared.
bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Separators are compared by kind alone: their sensitivity shows nothing.
    if (a[i].kind != b[i].kind) return false;
    if (a[i].kind == MenuEntry::Kind::separator) continue;
    if (a[i].title != b[i].title || a[i].sensitive != b[i].sensitive || a[i].accelerator != b[i].accelerator ||
        a[i].iconName != b[i].iconName) {
      return false;
    }
  }
  return true;
}

// Returns the first item whose label equals title, or nullptr if none does; separators are skipped
// because they have no label.
GtkWidget* itemTitled(GtkMenu* menu, const std::string& title) {
  for (GtkWidget* widget : items(menu)) {
    if (!GTK_IS_SEPARATOR_MENU_ITEM(widget) && title == gtk_menu_item_get_label(GTK_MENU_ITEM(widget))) return widget;
  }
  return nullptr;
}

// All tests share one private bus, one X server and one GTK initialisation, created once per
// suite; each test builds its own TrayMenu from the fixture's state.
class TrayMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The tray looks for a tray host on this bus (the process's first, so
    // GLib's shared connection is to it).
    buses = new testing::DBusTestBus();
    ASSERT_TRUE(buses->isRunning());
    server = new VirtualDisplay(800, 600);
    ASSERT_TRUE(server->isRunning());
    setenv("DISPLAY", server->name().c_str(), 1);
    // Keeps the menu's titles untranslated, so the English titles the cases look up are the ones
    // built.
    setenv("LANGUAGE", "C", 1);
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    // The buses first: stopping them runs the main loop, which reads GTK's
    // display connection. Nothing dispatches it afterwards, so the server
    // can go then: killed and reaped here rather than left to init.
    delete buses;
    buses = nullptr;
    delete server;
    server = nullptr;
  }

  // The state reader counts its calls, so tests can tell how many rebuilds happened; the action
  // callback records each action performed, in order.
  std::unique_ptr<TrayMenu> makeTray() {
    return std::make_unique<TrayMenu>(
        "preferences-desktop-wallpaper",
        [this] {
          ++reads;
          return state;
        },
        [this](MenuAction action) { performed.push_back(action); });
  }

  // Read anew at each rebuild, so a test changes it and then rebuilds or refreshes to see the
  // effect.
  MenuState state;
  int reads = 0;
  std::vector<MenuAction> performed;
  static VirtualDisplay* server;
  static testing::DBusTestBus* buses;
};

// Created in SetUpTestSuite and deleted in TearDownTestSuite.
VirtualDisplay* TrayMenuTest::server = nullptr;
testing::DBusTestBus* TrayMenuTest::buses = nullptr;

// Each case builds a fresh tray from its state and compares the widgets against the model; on
// mismatch both lists are printed.
TEST_F(TrayMenuTest, RowsFollowTheModelInOrder) {
  struct Case {
    const char* name;
    MenuState state;
  };
  MenuState playing;
  playing.displayCount = 2;
  MenuState userPaused;
  userPaused.userPaused = true;
  userPaused.playbackDecision = PlaybackDecision::paused(PlaybackPauseReason::userPaused);
  MenuState lockedInteracting;
  lockedInteracting.playbackDecision = PlaybackDecision::paused(PlaybackPauseReason::screenLocked);
  lockedInteracting.isInteracting = true;
  lockedInteracting.canCheckForUpdates = true;
  MenuState off;
  off.wallpaperEnabled = false;
  off.playbackDecision = PlaybackDecision::disabled();
  off.updatesUnavailableReason = "Updates need PackageKit, which is not installed. Install the packagekit package to get updates.";

  // These cases cover playing, paused by the user, locked while interacting with updates
  // available, and off with an updates-unavailable reason.
  for (const Case& c : {Case{"playing on two displays", playing}, Case{"paused by the user", userPaused},
                        Case{"locked while interacting, updates possible", lockedInteracting},
                        Case{"wallpaper off, updates unavailable", off}}) {
    SCOPED_TRACE(c.name);
    state = c.state;
    auto tray = makeTray();
    const auto built = rows(tray->menu());
    const auto wanted = expectedRows(state);
    EXPECT_TRUE(sameRows(built, wanted)) << "built:\n" << describe(built) << "wanted:\n" << describe(wanted);
  }
}

// Items with a shortcut label it in GTK's "Ctrl+X" form; About and Check for Updates have none and
// read "".
TEST_F(TrayMenuTest, ShortcutsAreControlWithTheirKeys) {
  state.displayCount = 1;
  auto tray = makeTray();
  struct Case {
    const char* title;
    const char* accelerator;
  };
  for (const Case& c : {Case{"Pause Wallpaper", "Ctrl+P"}, Case{"Reload Wallpaper", "Ctrl+R"},
                        Case{"Interact with Wallpaper", "Ctrl+I"}, Case{"Settings\u2026", "Ctrl+,"},
                        Case{"Quit Orvelle", "Ctrl+Q"}, Case{"About Orvelle", ""}, Case{"Check for Updates\u2026", ""}}) {
    SCOPED_TRACE(c.title);
    GtkWidget* item = itemTitled(tray->menu(), c.title);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(acceleratorOf(item), c.accelerator);
    // The item's own label shows it.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    ASSERT_TRUE(GTK_IS_ACCEL_LABEL(label));
    GtkWidget* shownFor = nullptr;
    // The accel label must point at this item so it shows the item's key; g_object_get hands out a
    // new reference to the widget, which is released below.
    g_object_get(label, "accel-widget", &shownFor, nullptr);
    EXPECT_EQ(shownFor, item);
    if (shownFor) g_object_unref(shownFor);
  }
}

// Three toggles of userPaused go false→true→false→true, so the final menu shows Resume; each
// rebuild must replace, not add to, the previous bindings in the group.
TEST_F(TrayMenuTest, RebuildsKeepOneAcceleratorPerShortcut) {
  auto tray = makeTray();
  for (int i = 0; i < 3; ++i) {
    state.userPaused = !state.userPaused;
    tray->rebuildNow();
  }
  GtkAccelGroup* group = gtk_menu_get_accel_group(tray->menu());
  ASSERT_NE(group, nullptr);
  for (guint key : {GDK_KEY_p, GDK_KEY_r, GDK_KEY_i, GDK_KEY_comma, GDK_KEY_q}) {
    guint count = 0;
    // Only count is used; the returned entries array belongs to the group.
    gtk_accel_group_query(group, key, GDK_CONTROL_MASK, &count);
    EXPECT_EQ(count, 1u) << gdk_keyval_name(key);
  }
  // The surviving accelerator belongs to the item now shown.
  GtkWidget* resume = itemTitled(tray->menu(), "Resume Wallpaper");
  ASSERT_NE(resume, nullptr);
  EXPECT_EQ(acceleratorOf(resume), "Ctrl+P");
}

TEST_F(TrayMenuTest, ActivatingAnItemPerformsItsAction) {
  struct Case {
    const char* title;
    bool wallpaperEnabled;
    MenuAction action;
  };
  for (const Case& c : {Case{"About Orvelle", true, MenuAction::about}, Case{"Pause Wallpaper", true, MenuAction::togglePause},
                        Case{"Reload Wallpaper", true, MenuAction::reload},
                        Case{"Interact with Wallpaper", true, MenuAction::toggleInteraction},
                        Case{"Turn Wallpaper On", false, MenuAction::turnWallpaperOn},
                        Case{"Settings\u2026", true, MenuAction::settings},
                        Case{"Check for Updates\u2026", true, MenuAction::checkForUpdates},
                        Case{"Quit Orvelle", true, MenuAction::quit}}) {
    SCOPED_TRACE(c.title);
    state = MenuState{};
    state.wallpaperEnabled = c.wallpaperEnabled;
    state.canCheckForUpdates = true;
    performed.clear();
    auto tray = makeTray();
    GtkWidget* item = itemTitled(tray->menu(), c.title);
    ASSERT_NE(item, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    EXPECT_EQ(performed, std::vector<MenuAction>{c.action});
  }
}

// Presses each Control shortcut by invoking its group closure directly, with the accel-activate
// arguments: the group, the menu as the acceleratable, the keyval and the modifiers.
TEST_F(TrayMenuTest, ShortcutsActivateTheirItems) {
  auto tray = makeTray();
  GtkAccelGroup* group = gtk_menu_get_accel_group(tray->menu());
  ASSERT_NE(group, nullptr);
  struct Case {
    guint key;
    MenuAction action;
  };
  for (const Case& c : {Case{GDK_KEY_p, MenuAction::togglePause}, Case{GDK_KEY_r, MenuAction::reload},
                        Case{GDK_KEY_i, MenuAction::toggleInteraction}, Case{GDK_KEY_comma, MenuAction::settings},
                        Case{GDK_KEY_q, MenuAction::quit}}) {
    SCOPED_TRACE(gdk_keyval_name(c.key));
    performed.clear();
    guint count = 0;
    GtkAccelGroupEntry* entries = gtk_accel_group_query(group, c.key, GDK_CONTROL_MASK, &count);
    ASSERT_EQ(count, 1u);
    GValue result = G_VALUE_INIT;
    g_value_init(&result, G_TYPE_BOOLEAN);
    GValue parameters[4] = {G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT};
    g_value_init(&parameters[0], G_TYPE_OBJECT);
    g_value_set_object(&parameters[0], group);
    g_value_init(&parameters[1], G_TYPE_OBJECT);
    g_value_set_object(&parameters[1], tray->menu());
    g_value_init(&parameters[2], G_TYPE_UINT);
    g_value_set_uint(&parameters[2], c.key);
    g_value_init(&parameters[3], GDK_TYPE_MODIFIER_TYPE);
    g_value_set_flags(&parameters[3], GDK_CONTROL_MASK);
    // Exactly one entry was asserted above, so the first entry is the binding for this key.
    g_closure_invoke(entries[0].closure, &result, 4, parameters, nullptr);
    // Every initialised GValue is unset so the object references it holds are dropped.
    for (GValue& parameter : parameters) g_value_unset(&parameter);
    g_value_unset(&result);
    EXPECT_EQ(performed, std::vector<MenuAction>{c.action});
  }
}

// refresh only schedules the work: three calls before the loop runs give a single state read; a
// later refresh schedules a new one.
TEST_F(TrayMenuTest, RefreshRebuildsOnceOnTheNextIdlePass) {
  auto tray = makeTray();
  // Drained first so any idle work from construction is done and readsBefore is a settled
  // baseline.
  testing::drainMainContext();
  const int readsBefore = reads;

  state.isInteracting = true;
  tray->refresh();
  tray->refresh();
  tray->refresh();
  // Nothing is rebuilt inside the calls.
  EXPECT_EQ(reads, readsBefore);
  EXPECT_NE(itemTitled(tray->menu(), "Interact with Wallpaper"), nullptr);

  testing::drainMainContext();
  EXPECT_EQ(reads, readsBefore + 1);
  EXPECT_EQ(itemTitled(tray->menu(), "Interact with Wallpaper"), nullptr);
  EXPECT_NE(itemTitled(tray->menu(), "Stop Interacting"), nullptr);

  // A later refresh rebuilds again.
  state.isInteracting = false;
  tray->refresh();
  testing::drainMainContext();
  EXPECT_EQ(reads, readsBefore + 2);
  EXPECT_NE(itemTitled(tray->menu(), "Interact with Wallpaper"), nullptr);
}

// The usual road: an item's action changes state and asks for a refresh; the
// item that is being activated is not destroyed under it.
TEST_F(TrayMenuTest, ARefreshFromAnItemsActionWaitsForTheNextPass) {
  // Declared before the lambda, which captures it by reference, so the action can call refresh on
  // the tray once it is assigned.
  std::unique_ptr<TrayMenu> tray;
  GtkWidget* activated = nullptr;
  bool stillInMenuDuringAction = false;
  tray = std::make_unique<TrayMenu>(
      "preferences-desktop-wallpaper", [this] { return state; },
      [&](MenuAction action) {
        performed.push_back(action);
        state.isInteracting = !state.isInteracting;
        tray->refresh();
        const auto current = items(tray->menu());
        // Records whether the item being activated is still a child of the menu while its own
        // action runs, which holds only if the refresh is deferred.
        stillInMenuDuringAction = std::find(current.begin(), current.end(), activated) != current.end();
      });
  activated = itemTitled(tray->menu(), "Interact with Wallpaper");
  ASSERT_NE(activated, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(activated));
  EXPECT_TRUE(stillInMenuDuringAction);
  testing::drainMainContext();
  EXPECT_NE(itemTitled(tray->menu(), "Stop Interacting"), nullptr);
  EXPECT_EQ(performed, std::vector<MenuAction>{MenuAction::toggleInteraction});
}

// Destroying the tray with a refresh pending must cancel it: after draining there is no state read
// at all.
TEST_F(TrayMenuTest, APendingRefreshDiesWithTheMenu) {
  auto tray = makeTray();
  const int readsBefore = reads;
  tray->refresh();
  tray.reset();
  testing::drainMainContext();
  EXPECT_EQ(reads, readsBefore);
}

TEST_F(TrayMenuTest, IndicatorCarriesTheMenuAndItsVisibilityFollowsTheCalls) {
  auto tray = makeTray();
  AppIndicator* indicator = tray->indicator();
  ASSERT_NE(indicator, nullptr);
  EXPECT_EQ(app_indicator_get_menu(indicator), tray->menu());
  EXPECT_STREQ(app_indicator_get_id(indicator), "tech.brackwell.Orvelle");
  EXPECT_STREQ(app_indicator_get_title(indicator), "Orvelle");
  EXPECT_STREQ(app_indicator_get_icon(indicator), "preferences-desktop-wallpaper");

  // Visible maps to ACTIVE and hidden to PASSIVE, and the change can be reversed repeatedly.
  tray->setIconVisible(true);
  EXPECT_EQ(app_indicator_get_status(indicator), APP_INDICATOR_STATUS_ACTIVE);
  tray->setIconVisible(false);
  EXPECT_EQ(app_indicator_get_status(indicator), APP_INDICATOR_STATUS_PASSIVE);
  tray->setIconVisible(true);
  EXPECT_EQ(app_indicator_get_status(indicator), APP_INDICATOR_STATUS_ACTIVE);

  // A rebuild keeps the same menu on the indicator.
  tray->rebuildNow();
  EXPECT_EQ(app_indicator_get_menu(indicator), tray->menu());
}

// What a panel with an X11 tray shows: the icon, its tooltip and title.
struct StatusIconSeen {
  std::string iconName;
  std::string tooltip;
  std::string title;
  bool visible = false;
  // The defaulted comparison lets one EXPECT_EQ check all four fields together.
  bool operator==(const StatusIconSeen&) const = default;
};

// nullopt when no X11 icon exists; the tooltip text is a new string and is freed, while the icon
// name and title are borrowed from the icon.
std::optional<StatusIconSeen> seen(GtkStatusIcon* icon) {
  if (!icon) return std::nullopt;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  StatusIconSeen result;
  const gchar* name = gtk_status_icon_get_icon_name(icon);
  result.iconName = name ? name : "";
  gchar* tooltip = gtk_status_icon_get_tooltip_text(icon);
  result.tooltip = tooltip ? tooltip : "";
  g_free(tooltip);
  const gchar* title = gtk_status_icon_get_title(icon);
  result.title = title ? title : "";
  result.visible = gtk_status_icon_get_visible(icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return result;
}

// The limit passed to spinUntil for each wait on the tray host's arrival or departure.
constexpr double hostDeadline = 30;

// Without a tray host, the X11 icon stands in; a host's arrival removes it, its departure brings
// it back, and hiding drops the icon object rather than hiding it.
TEST_F(TrayMenuTest, AnX11TrayIconStandsInExactlyWhileNoTrayHostRuns) {
  const StatusIconSeen wanted{"preferences-desktop-wallpaper", "Orvelle", "Orvelle", true};
  auto tray = makeTray();
  tray->setIconVisible(true);
  ASSERT_TRUE(testing::spinUntil([&] { return tray->statusIcon() != nullptr; }, hostDeadline));
  EXPECT_EQ(seen(tray->statusIcon()), wanted);

  {
    SCOPED_TRACE("a tray host starts: the indicator registers and the X11 icon goes");
    // Scoped to this block: its destruction ends the tray host, which the next block waits on.
    testing::TrayHostMock host(*buses);
    ASSERT_TRUE(host.isRunning());
    EXPECT_TRUE(testing::spinUntil([&] { return tray->statusIcon() == nullptr; }, hostDeadline));
    EXPECT_TRUE(testing::spinUntil([&] { return host.registeredItem().has_value(); }, hostDeadline));
    // Hiding and showing the icon meanwhile shows no X11 icon.
    tray->setIconVisible(false);
    tray->setIconVisible(true);
    EXPECT_EQ(tray->statusIcon(), nullptr);
  }
  {
    SCOPED_TRACE("the tray host ends: the X11 icon is back");
    ASSERT_TRUE(testing::spinUntil([&] { return tray->statusIcon() != nullptr; }, hostDeadline));
    EXPECT_EQ(seen(tray->statusIcon()), wanted);
  }
  {
    SCOPED_TRACE("hidden: the X11 icon is dropped, not hidden, and made again when shown");
    // The extra reference keeps the dropped icon alive, so its address cannot be reused by the new
    // icon and its visibility can still be read afterwards.
    GObjectPtr<GtkStatusIcon> before = GObjectPtr<GtkStatusIcon>::retain(tray->statusIcon());
    tray->setIconVisible(false);
    EXPECT_EQ(tray->statusIcon(), nullptr);
    EXPECT_EQ(app_indicator_get_status(tray->indicator()), APP_INDICATOR_STATUS_PASSIVE);
    tray->setIconVisible(true);
    ASSERT_NE(tray->statusIcon(), nullptr);
    EXPECT_NE(tray->statusIcon(), before.get());
    EXPECT_EQ(seen(tray->statusIcon()), wanted);
    // The one dropped was never hidden before it went.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EXPECT_TRUE(gtk_status_icon_get_visible(before.get()));
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

// The host runs before the tray exists, so from the start no X11 icon may appear.
TEST_F(TrayMenuTest, WithATrayHostAlreadyRunningNoX11IconEverShows) {
  testing::TrayHostMock host(*buses);
  ASSERT_TRUE(host.isRunning());
  auto tray = makeTray();
  tray->setIconVisible(true);
  bool x11IconShown = false;
  EXPECT_TRUE(testing::spinUntil(
      [&] {
        // Latches any moment during the wait at which an X11 icon existed, not just its final
        // state.
        x11IconShown = x11IconShown || tray->statusIcon() != nullptr;
        return host.registeredItem().has_value();
      },
      hostDeadline));
  // Runs any work still pending after registration, so a late X11 icon would be caught by the
  // check below.
  testing::drainMainContext();
  EXPECT_FALSE(x11IconShown || tray->statusIcon() != nullptr);
}

}  // namespace
}  // namespace orvelle
