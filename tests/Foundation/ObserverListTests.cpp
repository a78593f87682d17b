/*
 * Tests ObserverList: notify() tells observers in registration order with the report, skips one
 * ended earlier in the same pass, and holds back one added mid-pass until the next pass. It also
 * survives an observer ending itself or destroying the list. notifyOnce ends the registrations it
 * tells, the removal hook fires only when a token ends a live registration, and registrations move
 * with the list.
 */
#include "Foundation/ObserverList.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {
namespace {

TEST(ObserverListTests, TellsEveryObserverInTheOrderTheyRegisteredWithTheReport) {
  ObserverList<const std::string&> list;
  std::vector<std::string> seen;
  auto first = list.add([&](const std::string& report) { seen.push_back("first " + report); });
  auto second = list.add([&](const std::string& report) { seen.push_back("second " + report); });
  list.notify("wake");
  EXPECT_EQ(seen, (std::vector<std::string>{"first wake", "second wake"}));
}

TEST(ObserverListTests, AnObserverEndedByAnEarlierOneIsNotToldAndOneAddedMeanwhileWaits) {
  ObserverList<> list;
  std::vector<std::string> seen;
  Subscription second;
  std::optional<Subscription> added;
  auto first = list.add([&] {
    seen.push_back("first");
    second.reset();
    // The optional stops a second add: on the first pass the new observer is not told, on the
    // second it runs after first, and second stays gone.
    if (!added) added = list.add([&] { seen.push_back("added"); });
  });
  second = list.add([&] { seen.push_back("second"); });
  list.notify();
  EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
  list.notify();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(ObserverListTests, AnObserverMayEndItsOwnRegistrationAndTheListWhileBeingTold) {
  auto list = std::make_unique<ObserverList<>>();
  int told = 0;
  Subscription own;
  own = list->add([&] {
    ++told;
    own.reset();   // the running function stays alive
    list.reset();  // and so does the rest of the report
  });
  // Registered after own, it is never told, because the list it belongs to is destroyed inside the
  // first callback.
  auto later = list->add([&] { ++told; });
  list->notify();
  EXPECT_EQ(told, 1);  // the second registration went with the list
  later.reset();       // a token outliving its list is harmless
}

TEST(ObserverListTests, NotifyOnceEndsTheRegistrationsItTellsAndKeepsThoseAddedMeanwhile) {
  ObserverList<int> list;
  std::vector<int> seen;
  Subscription rearmed;
  auto once = list.add([&](int value) {
    seen.push_back(value);
    rearmed = list.add([&](int again) { seen.push_back(-again); });
  });
  list.notifyOnce(1);
  EXPECT_TRUE(once.isActive());  // the token stays, ending it is a no-op
  // The one left is rearmed, added while notifyOnce(1) ran and kept by it; notifyOnce(2) tells it
  // with -2 and ends it.
  EXPECT_EQ(list.size(), 1u);
  list.notifyOnce(2);
  EXPECT_EQ(seen, (std::vector<int>{1, -2}));
  EXPECT_TRUE(list.empty());
}

TEST(ObserverListTests, TheRemovalHookRunsOnlyWhenATokenEndsALiveRegistration) {
  ObserverList<> list;
  int ended = 0;
  list.setOnRegistrationEnded([&] { ++ended; });
  auto first = list.add([] {});
  auto second = list.add([] {});
  first.reset();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(list.size(), 1u);
  // Neither clear() nor the later reset of second runs the hook, so ended stays 1.
  list.clear();
  second.reset();  // already gone with clear()
  EXPECT_EQ(ended, 1);
}

TEST(ObserverListTests, RegistrationsMoveWithTheList) {
  ObserverList<> original;
  int told = 0;
  auto subscription = original.add([&] { ++told; });
  ObserverList<> moved(std::move(original));
  original.notify();  // NOLINT(bugprone-use-after-move): the list moved from is empty and usable
  moved.notify();
  EXPECT_EQ(told, 1);
  subscription.reset();
  EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace orvelle
