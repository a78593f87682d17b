/*
 * Tests for LifetimeToken: guard() wraps a callback so that it gets the owner first and the
 * caller's arguments after. Once the owner is destroyed or its token ended, both the guard and a
 * watch stop reaching it.
 */
#include "Foundation/LifetimeToken.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvelle {
namespace {

struct Owner {
  std::vector<std::string> calls;
  // Built from *this, so the token refers to the Owner that holds it, and guarded lambdas take
  // that Owner& as their first parameter.
  LifetimeToken<Owner> lifetime{*this};
};

TEST(LifetimeTokenTests, AGuardedCallbackRunsWithItsOwnerAndItsArguments) {
  Owner owner;
  std::function<void(const std::string&, int)> callback =
      owner.lifetime.guard([](Owner& self, const std::string& text, int number) { self.calls.push_back(text + std::to_string(number)); });
  callback("frame ", 2);
  EXPECT_EQ(owner.calls, std::vector<std::string>{"frame 2"});
}

TEST(LifetimeTokenTests, AfterTheOwnerIsGoneOrEndedTheGuardDoesNothing) {
  struct Case {
    const char* name;
    bool destroy;
  };
  // Both ways of ending must leave the guard inert and the watch expired with a null owner.
  for (const Case& c : {Case{"owner destroyed", true}, Case{"ended in a destructor", false}}) {
    SCOPED_TRACE(c.name);
    auto owner = std::make_unique<Owner>();
    int ran = 0;
    auto callback = owner->lifetime.guard([&](Owner&) { ++ran; });
    const auto watch = owner->lifetime.watch();
    if (c.destroy) {
      owner.reset();
    } else {
      owner->lifetime.end();
    }
    callback();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(watch.owner(), nullptr);
  }
}

TEST(LifetimeTokenTests, AWatchFindsTheLivingOwner) {
  Owner owner;
  const auto watch = owner.lifetime.watch();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(watch.owner(), &owner);
}

}  // namespace
}  // namespace orvelle
