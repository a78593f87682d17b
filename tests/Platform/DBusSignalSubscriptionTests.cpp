/*
 * Tests subscribeToSignal and its DBusSignalSubscription owner over the real session bus, with
 * this process emitting signals to its own unique name. A filter on the first string argument
 * passes only matching signals until unsubscribe() ends delivery. The owner survives a move and
 * the loss of the caller's connection reference, and a null connection gives an empty owner.
 */
#include "Platform/DBusSignalSubscription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"

namespace orvelle {
namespace {

constexpr const char* interfaceName = "tech.brackwell.Orvelle.Test";
constexpr const char* objectPath = "/tech/brackwell/Orvelle/Test";

// Signals this process sends to itself through the session bus.
class DBusSignalSubscriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GErrorOut error;
    // Without a session bus SetUp fails here, so no test runs against a null connection.
    bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    ASSERT_TRUE(bus_) << "no session bus: " << error.message();
  }

  void emit(const char* member, const char* text) {
    // The destination is this connection's unique name, so only this process receives the signal;
    // the floating GVariant is consumed by the call.
    ASSERT_TRUE(g_dbus_connection_emit_signal(bus_.get(), g_dbus_connection_get_unique_name(bus_.get()), objectPath, interfaceName,
                                              member, g_variant_new("(s)", text), nullptr));
  }

  // A marker signal through a second subscription: once it is here, every
  // signal sent before it has been delivered too.
  void waitForSignalsSentSoFar() {
    bool marked = false;
    auto marker = subscribeToSignal(bus_.get(), nullptr, interfaceName, "Marker", objectPath, nullptr,
                                    [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                       gpointer flag) { *static_cast<bool*>(flag) = true; },
                                    &marked);
    ASSERT_TRUE(marker);
    emit("Marker", "");
    ASSERT_TRUE(testing::spinUntil([&] { return marked; }, 30));
  }

  static void record(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer seen) {
    const gchar* text = nullptr;
    // "&s" borrows the string from parameters, so it is copied into the vector while the variant
    // is alive.
    g_variant_get(parameters, "(&s)", &text);
    static_cast<std::vector<std::string>*>(seen)->push_back(text);
  }

  GObjectPtr<GDBusConnection> bus_;
  std::vector<std::string> seen_;
};

TEST_F(DBusSignalSubscriptionTest, DeliversMatchingSignalsUntilItEnds) {
  auto subscription = subscribeToSignal(bus_.get(), nullptr, interfaceName, "Said", objectPath, "kept", record, &seen_);
  ASSERT_TRUE(subscription);
  emit("Said", "kept");
  emit("Said", "filtered by its first argument");
  waitForSignalsSentSoFar();
  EXPECT_EQ(seen_, std::vector<std::string>{"kept"});

  subscription.unsubscribe();
  EXPECT_FALSE(subscription);
  emit("Said", "kept");
  // The marker still arrives after unsubscribe, but "kept" is no longer recorded.
  waitForSignalsSentSoFar();
  EXPECT_EQ(seen_, std::vector<std::string>{"kept"});
}

TEST_F(DBusSignalSubscriptionTest, AMovedSubscriptionLivesOnAndTheConnectionMayGoFirst) {
  DBusSignalSubscription moved;
  {
    auto original = subscribeToSignal(bus_.get(), nullptr, interfaceName, "Said", objectPath, nullptr, record, &seen_);
    moved = std::move(original);
    EXPECT_FALSE(original);  // NOLINT(bugprone-use-after-move): a moved-from owner holds nothing
  }
  ASSERT_TRUE(moved);
  emit("Said", "after the move");
  waitForSignalsSentSoFar();
  EXPECT_EQ(seen_, std::vector<std::string>{"after the move"});

  // The owner keeps its own reference: dropping ours first leaves it valid.
  bus_.reset();
  // Assigning an empty owner ends the moved subscription after the test's own connection reference
  // is already gone.
  moved = DBusSignalSubscription();
  EXPECT_FALSE(moved);
}

TEST_F(DBusSignalSubscriptionTest, NoConnectionGivesAnEmptyOwner) {
  EXPECT_FALSE(subscribeToSignal(nullptr, nullptr, interfaceName, "Said", objectPath, nullptr, record, &seen_));
}

}  // namespace
}  // namespace orvelle
