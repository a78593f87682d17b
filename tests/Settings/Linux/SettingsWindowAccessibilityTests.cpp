// The real program's settings window, driven through the accessibility tree as
// a person with a screen reader uses it: controls are found by the labels they
// announce, and typing goes through the keyboard.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "Platform/GLibHandles.h"
#include "fixtures/AccessibilityTree.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/SharedTestBus.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;
const std::string warningText = "That doesn't look like a web address.";

VirtualDisplay* display = nullptr;
AccessibilityBus* accessibility = nullptr;

std::string page(const std::string& colour, const std::string& name) {
  return "<!doctype html><html><body style=\"margin:0;background:" + colour + "\"><script>fetch('/event/" + name +
         "').catch(function () {});</script></body></html>";
}

class SettingsWindowAccessibilityTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = new VirtualDisplay(1280, 800);
    accessibility = new AccessibilityBus(display->name());
  }
  static void TearDownTestSuite() {
    delete accessibility;
    accessibility = nullptr;
    delete display;
    display = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(sharedTestBus().isRunning());
    ASSERT_TRUE(display->isRunning());
    ASSERT_TRUE(accessibility->isRunning()) << accessibility->failure();
    server.setPage("/first", page("#ff0000", "first"));
    server.setPage("/second", page("#0000ff", "second"));
    for (const char* event : {"/event/first", "/event/second"}) server.setPage(event, "ok", "text/plain");
  }

  std::unique_ptr<ChildProcess> launch() const {
    auto variables = harness.x11Environment(*display, std::nullopt);
    for (auto& [name, value] : accessibility->clientEnvironment()) variables[name] = value;
    return OrvelleProcessHarness::launch(variables);
  }

  // A second launch, as from the application menu, opens the settings window.
  std::optional<AccessibleElement> openSettings() const {
    auto second = launch();
    auto status = second->waitForExit(deadline);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second->standardError();
    std::optional<AccessibleElement> window;
    spinUntil([&] { return (window = findWindow(*accessibility, "Orvelle Settings")).has_value(); }, deadline);
    return window;
  }

  std::string storedAddress() const {
    const std::string text = readFile(harness.home().file("config/tech.brackwell.Orvelle/defaults.json"));
    auto defaults = nlohmann::json::parse(text, nullptr, false);
    if (!defaults.is_object()) return "(unreadable)";
    auto preferences = defaults.find("tech.brackwell.orvelle.preferences");
    if (preferences == defaults.end() || !preferences->is_object()) return "(missing)";
    return preferences->value("wallpaperAddress", "(no address)");
  }

  // Selects all of a field's text by keyboard and types over it.
  void typeInto(const AccessibleElement& field, const std::string& text) const {
    ASSERT_TRUE(field.grabFocus());
    ASSERT_TRUE(spinUntil([&] { return field.hasState(ATSPI_STATE_FOCUSED); }, deadline));
    ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(typeText(*display, text));
  }

  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
};

TEST_F(SettingsWindowAccessibilityTests, APersonSetsTheirWallpaperFromTheWallpaperPane) {
  harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/first") + R"("})");
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/event/first") > 0; }, deadline)) << orvelle->standardError();

  auto window = openSettings();
  ASSERT_TRUE(window) << orvelle->standardError();
  EXPECT_EQ(window->name(), "Orvelle Settings \u2014 Wallpaper");
  for (const char* section : {"Web Address", "Refresh"}) EXPECT_TRUE(window->showsElement(ATSPI_ROLE_PANEL, section)) << section;
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_PANEL, "Per Display"));  // one display

  auto field = window->find(ATSPI_ROLE_TEXT, "Web address");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), server.address("/first"));
  auto apply = window->find(ATSPI_ROLE_PUSH_BUTTON, "Apply");
  ASSERT_TRUE(apply);
  EXPECT_FALSE(apply->isEnabled());  // nothing to apply yet

  // Blanks around the address: Apply comes on, Return applies the trimmed text.
  const std::string second = server.address("/second");
  ASSERT_NO_FATAL_FAILURE(typeInto(*field, "  " + second + "  "));
  EXPECT_TRUE(spinUntil([&] { return apply->isEnabled(); }, deadline));
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_LABEL, warningText));
  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"Return"}));

  EXPECT_TRUE(spinUntil([&] { return storedAddress() == second; }, deadline)) << storedAddress();
  EXPECT_TRUE(spinUntil([&] { return field->text() == second; }, deadline)) << "field shows \"" << field->text() << "\"";
  EXPECT_TRUE(spinUntil([&] { return !apply->isEnabled(); }, deadline));
  // The desktop shows the new page: blue around the settings window.
  EXPECT_TRUE(spinUntil([&] { return server.requestCount("/event/second") > 0; }, deadline)) << orvelle->standardError();
  const std::string screenshot = harness.home().file("desktop.png");
  EXPECT_TRUE(spinUntil([&] { return display->screenshot(screenshot) && shareOfColour(screenshot, 0x0000ff) > 0.4; }, deadline))
      << "blue share " << shareOfColour(screenshot, 0x0000ff);

  // A single word is no web address: the warning shows, Apply is off, Return does nothing.
  ASSERT_NO_FATAL_FAILURE(typeInto(*field, "intranet"));
  EXPECT_TRUE(spinUntil([&] { return window->showsElement(ATSPI_ROLE_LABEL, warningText); }, deadline));
  EXPECT_TRUE(apply->isShowing());
  EXPECT_FALSE(apply->isEnabled());
  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"Return"}));
  // Typing the address back removes the warning again; the store never saw the word.
  ASSERT_NO_FATAL_FAILURE(typeInto(*field, second));
  EXPECT_TRUE(spinUntil([&] { return !window->showsElement(ATSPI_ROLE_LABEL, warningText); }, deadline));
  EXPECT_EQ(storedAddress(), second);

  // Choosing a pane changes the title; the window keeps its size, however
  // long the pane (the General pane scrolls inside it), and offers to close
  // and minimise but not to maximise.
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_PUSH_BUTTON, "Close"));
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_PUSH_BUTTON, "Minimize"));
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_PUSH_BUTTON, "Maximize"));
  const std::pair<int, int> fixedSize{580, 600};
  for (const char* pane : {"About", "General", "Wallpaper"}) {
    auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, pane);
    ASSERT_TRUE(tab) << pane;
    ASSERT_TRUE(tab->activate("click")) << pane;
    const std::string title = std::string("Orvelle Settings \u2014 ") + pane;
    EXPECT_TRUE(spinUntil([&] { return window->name() == title; }, deadline)) << window->name();
    EXPECT_TRUE(spinUntil([&] { return hasVisibleWindowNamed(*display, title); }, deadline)) << title;
    EXPECT_TRUE(spinUntil([&] { return window->size() == fixedSize; }, deadline))
        << pane << ": " << window->size().first << " x " << window->size().second;
  }
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

std::string describe(const std::optional<AccessibleElement>& element) {
  if (!element) return "(nothing focused)";
  gchar* role = atspi_accessible_get_role_name(element->get(), nullptr);
  std::string text = std::string(role ? role : "?") + " \"" + element->name() + "\"";
  g_free(role);
  return text;
}

TEST_F(SettingsWindowAccessibilityTests, TabStopsOnceOnEachControlAndEveryRowOfButtonsHasAName) {
  // A stored list shows the playlist pickers, which Tab reaches too.
  harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/first") + R"(","wallpaperPlaylist":[")" +
                           server.address("/first") + R"(",")" + server.address("/second") + R"("]})");
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openSettings();
  ASSERT_TRUE(window) << orvelle->standardError();

  // Rows that hold only buttons are named after them.
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_LIST_ITEM, "Use Brackwell Tech Background, Use Built-in Wallpaper, Apply"));
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_LIST_ITEM, "Reload Now"));

  auto start = window->find(ATSPI_ROLE_TOGGLE_BUTTON, "Show live wallpaper");
  ASSERT_TRUE(start && start->grabFocus());
  ASSERT_TRUE(spinUntil([&] { return start->hasState(ATSPI_STATE_FOCUSED); }, deadline));
  // Each Tab lands on the next control, never on the row around it; Apply
  // has nothing to apply and is passed over.
  const std::pair<AtspiRole, std::string> stops[] = {
      {ATSPI_ROLE_TEXT, "Web address"},
      {ATSPI_ROLE_PUSH_BUTTON, "Choose\u2026"},
      {ATSPI_ROLE_COMBO_BOX, "Fit for videos and pictures"},
      {ATSPI_ROLE_PUSH_BUTTON, "Use Brackwell Tech Background"},
      {ATSPI_ROLE_PUSH_BUTTON, "Use Built-in Wallpaper"},
      {ATSPI_ROLE_COMBO_BOX, "Change the wallpaper"},
      {ATSPI_ROLE_COMBO_BOX, "Order"},
      {ATSPI_ROLE_COMBO_BOX, "Reload the page"},
      {ATSPI_ROLE_PUSH_BUTTON, "Reload Now"},
  };
  for (const auto& [role, name] : stops) {
    ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"Tab"}));
    std::optional<AccessibleElement> focused;
    EXPECT_TRUE(spinUntil(
        [&] {
          focused = window->focusedElement();
          return focused && focused->role() == role && focused->name() == name;
        },
        deadline))
        << "expected " << name << ", focus on " << describe(focused);
  }
  // And back: Shift+Tab returns to the combo box, reported as focused.
  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"shift+Tab"}));
  std::optional<AccessibleElement> focused;
  EXPECT_TRUE(spinUntil(
      [&] {
        focused = window->focusedElement();
        return focused && focused->role() == ATSPI_ROLE_COMBO_BOX && focused->hasState(ATSPI_STATE_FOCUSED);
      },
      deadline))
      << describe(focused);

  // The About pane's rows of buttons are named too.
  ASSERT_TRUE(window->find(ATSPI_ROLE_RADIO_BUTTON, "About")->activate("click"));
  EXPECT_TRUE(spinUntil([&] { return window->showsElement(ATSPI_ROLE_LIST_ITEM, "Check for Updates Now"); }, deadline));
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_LIST_ITEM, "brackwell.example"));
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

// A loopback address where nothing listens: it refuses at once, as a
// mistyped host fails, without waiting on a name server.
std::string addressOfAClosedPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/wallpaper";
}

TEST_F(SettingsWindowAccessibilityTests, AnAddressThatCannotBeReachedIsSaidBesideTheFieldUntilAPageLoads) {
  const std::string problem = "Can\u2019t reach this page, so the built-in wallpaper is shown. Orvelle tries again every minute.";
  harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/first") + R"("})");
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/event/first") > 0; }, deadline)) << orvelle->standardError();
  auto window = openSettings();
  ASSERT_TRUE(window) << orvelle->standardError();
  auto field = window->find(ATSPI_ROLE_TEXT, "Web address");
  ASSERT_TRUE(field);
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_LABEL, problem));

  // Well formed, so it is taken; the display cannot load it.
  const std::string unreachable = addressOfAClosedPort();
  ASSERT_NO_FATAL_FAILURE(typeInto(*field, unreachable));
  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"Return"}));
  EXPECT_TRUE(spinUntil([&] { return storedAddress() == unreachable; }, deadline)) << storedAddress();
  EXPECT_TRUE(orvelle->waitForStandardError("wallpaper failed to load, showing built-in wallpaper", deadline)) << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return window->showsElement(ATSPI_ROLE_LABEL, problem); }, deadline)) << orvelle->standardError();

  // A page that loads: the pane is quiet again.
  ASSERT_NO_FATAL_FAILURE(typeInto(*field, server.address("/second")));
  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"Return"}));
  EXPECT_TRUE(spinUntil([&] { return server.requestCount("/event/second") > 0; }, deadline)) << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return !window->showsElement(ATSPI_ROLE_LABEL, problem); }, deadline));
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

TEST_F(SettingsWindowAccessibilityTests, ASecondLaunchBringsTheOpenWindowForwardOnThePaneChosen) {
  harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/first") + R"("})");
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openSettings();
  ASSERT_TRUE(window) << orvelle->standardError();
  ASSERT_TRUE(window->find(ATSPI_ROLE_RADIO_BUTTON, "About")->activate("click"));
  EXPECT_TRUE(spinUntil([&] { return window->name() == "Orvelle Settings \u2014 About"; }, deadline));

  // Another launch brings the same window forward, still on the pane chosen.
  auto again = openSettings();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->name(), "Orvelle Settings \u2014 About");
  EXPECT_TRUE(spinUntil([&] { return hasVisibleWindowNamed(*display, "Orvelle Settings \u2014 About"); }, deadline));
  EXPECT_EQ(occurrences(orvelle->standardError(), "Gtk-CRITICAL"), 0);

  EXPECT_EQ(visibleWindowsOfClass(*display, "orvelle"), 2);  // the wallpaper and one settings window
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

TEST_F(SettingsWindowAccessibilityTests, AnAddressTooLongForTheFieldIsRefusedWithTheWarningNotStoredCut) {
  const std::string first = server.address("/first");
  harness.storePreferences(R"({"wallpaperAddress":")" + first + R"("})");
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openSettings();
  ASSERT_TRUE(window) << orvelle->standardError();
  auto field = window->find(ATSPI_ROLE_TEXT, "Web address");
  ASSERT_TRUE(field);
  auto apply = window->find(ATSPI_ROLE_PUSH_BUTTON, "Apply");
  ASSERT_TRUE(apply);
  // The page's own address with a long fragment, which is never sent to the server.
  const auto longAddress = [&](std::size_t length) { return first + "#" + std::string(length - first.size() - 1, 'a'); };
  // Pasted whole into the field, as the accessibility layer's text replacement does.
  const auto paste = [&](const std::string& text) {
    GObjectPtr<AtspiEditableText> editable = GObjectPtr<AtspiEditableText>::adopt(atspi_accessible_get_editable_text_iface(field->get()));
    ASSERT_TRUE(editable);
    GError* error = nullptr;
    EXPECT_TRUE(atspi_editable_text_set_text_contents(editable.get(), text.c_str(), &error)) << (error ? error->message : "");
    if (error) g_error_free(error);
    ASSERT_TRUE(field->grabFocus());
    ASSERT_TRUE(spinUntil([&] { return field->hasState(ATSPI_STATE_FOCUSED); }, deadline));
  };

  for (const std::size_t length : {std::size_t(100 * 1024), std::size_t(1024 * 1024)}) {
    SCOPED_TRACE(length);
    ASSERT_NO_FATAL_FAILURE(paste(longAddress(length)));
    EXPECT_TRUE(spinUntil([&] { return window->showsElement(ATSPI_ROLE_LABEL, warningText); }, deadline));
    EXPECT_FALSE(apply->isEnabled());
    ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"Return"}));
    // Typing the stored address back clears the warning; the store never saw the cut text.
    ASSERT_NO_FATAL_FAILURE(paste(first));
    EXPECT_TRUE(spinUntil([&] { return !window->showsElement(ATSPI_ROLE_LABEL, warningText); }, deadline));
    // Compared whole, reported by length: a cut address runs to 65 534 characters.
    EXPECT_TRUE(storedAddress() == first) << storedAddress().size() << " characters stored";
  }

  // The longest the field holds whole is taken whole.
  const std::string longest = longAddress(65533);
  ASSERT_NO_FATAL_FAILURE(paste(longest));
  EXPECT_TRUE(spinUntil([&] { return apply->isEnabled(); }, deadline));
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_LABEL, warningText));
  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"Return"}));
  EXPECT_TRUE(spinUntil([&] { return storedAddress() == longest; }, deadline)) << storedAddress().size() << " bytes stored";
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

}  // namespace
}  // namespace orvelle::testing
