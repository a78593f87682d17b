// The update notification through GApplication's desktop-notification
// backend, against a mock notification server on a private session bus.

#include "Services/Linux/GNotificationUpdateNotifier.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"

namespace orvelle {
namespace {

using testing::DBusMock;
using testing::DBusTestBus;
using testing::spinUntil;

// Limit passed to every spinUntil wait in this test.
constexpr double deadline = 20;

// The mock notification server is started from a dbusmock template on a private session bus.
TEST(GNotificationUpdateNotifierTests, AnnouncesTheNewVersionAndItsActivationLeadsToTheQuestion) {
  DBusTestBus bus;
  ASSERT_TRUE(bus.isRunning());
  auto server = DBusMock::fromTemplate(bus, G_BUS_TYPE_SESSION, "notification_daemon", "org.freedesktop.Notifications",
                                       "/org/freedesktop/Notifications");
  ASSERT_TRUE(server->isRunning());
  GObjectPtr<GApplication> application =
      GObjectPtr<GApplication>::adopt(g_application_new("tech.brackwell.OrvelleNotifierTest", G_APPLICATION_DEFAULT_FLAGS));
  // GApplication must be registered before it can send a notification, so registration has to
  // succeed before the notifier is built.
  ASSERT_TRUE(g_application_register(application.get(), nullptr, nullptr));

  GNotificationUpdateNotifier notifier(application.get());
  int activations = 0;
  // The update is given as package id, installed version and available version. The body shows the
  // available "1.0.0-2" as "1.0.0 (2)".
  notifier.notifyUpdateAvailable({"orvelle;1.0.0-2;amd64;brackwell", "1.0.0-1", "1.0.0-2"}, [&] { ++activations; });

  std::string summary;
  std::string body;
  ASSERT_TRUE(spinUntil(
      [&] {
        // Polls the mock's record of Notify calls. Until one has arrived, the reply is null or its
        // list is empty, and returning false keeps spinUntil spinning the main loop.
        GVariantPtr calls = server->call("/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock", "GetMethodCalls",
                                         g_variant_new("(s)", "Notify"));
        if (!calls) return false;
        GVariantPtr list(g_variant_get_child_value(calls.get(), 0));
        if (g_variant_n_children(list.get()) == 0) return false;
        GVariantPtr call(g_variant_get_child_value(list.get(), 0));
        // Child 1 of a recorded call is its argument array. Notify's arguments 3 and 4 are summary
        // and body, each boxed in a variant that has to be unwrapped before the string can be
        // read.
        GVariantPtr arguments(g_variant_get_child_value(call.get(), 1));
        auto text = [&](gsize index) {
          GVariantPtr boxed(g_variant_get_child_value(arguments.get(), index));
          GVariantPtr value(g_variant_get_variant(boxed.get()));
          return std::string(g_variant_get_string(value.get(), nullptr));
        };
        summary = text(3);
        body = text(4);
        return true;
      },
      deadline));
  EXPECT_EQ(summary, "A new version of Orvelle is available");
  EXPECT_EQ(body, "Orvelle 1.0.0 (2) is ready to install.");

  // The server reports the default action of notification 1 as invoked.
  ASSERT_TRUE(server->emitSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked", "us",
                                 g_variant_new_parsed("[<uint32 1>, <'default'>]")));
  // The signal reaches the application asynchronously, so the callback count is awaited on the
  // main loop rather than read at once. It must reach exactly one.
  EXPECT_TRUE(spinUntil([&] { return activations == 1; }, deadline));
}

}  // namespace
}  // namespace orvelle
