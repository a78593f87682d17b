/*
 * Tests Observable<T>: plain assignment notifies only on a real change, while modify() always
 * notifies and returns whether the value changed. A one-shot observation fires before the new
 * value is stored, and a Subscription can end reports, outlive its source, or end another
 * subscriber mid-report.
 */
#include "Foundation/Observable.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvelle {
namespace {

TEST(ObservableTests, AssignmentTellsObserversOnlyWhenTheValueChanges) {
  Observable<int> value(1);
  int told = 0;
  auto subscription = value.subscribe([&] { ++told; });
  value = 1;
  EXPECT_EQ(told, 0);
  value = 2;
  EXPECT_EQ(told, 1);
  EXPECT_EQ(value.get(), 2);
}

TEST(ObservableTests, InPlaceChangeTellsObserversEvenWithoutAChange) {
  Observable<std::vector<int>> value(std::vector<int>{1});
  int told = 0;
  auto subscription = value.subscribe([&] { ++told; });
  // Rewriting the same element still notifies, and modify returns false because the contents end
  // unchanged.
  EXPECT_FALSE(value.modify([](std::vector<int>& v) { v[0] = 1; }));
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(value.modify([](std::vector<int>& v) { v.push_back(2); }));
  EXPECT_EQ(told, 2);
}

TEST(ObservableTests, OneShotObservationIsToldOnceBeforeTheValueIsStored) {
  Observable<int> value(1);
  std::vector<int> seen;
  auto subscription = value.observeNextChange([&] { seen.push_back(value.get()); });
  value = 2;
  value = 3;
  // Only the first change is reported, and the callback reads the old value 1.
  EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(ObservableTests, EndingTheSubscriptionStopsReportsAndOutlivingTheSourceIsSafe) {
  Subscription outlived;
  int told = 0;
  {
    Observable<int> value(0);
    auto subscription = value.subscribe([&] { ++told; });
    subscription.reset();
    value = 5;
    // This subscription outlives value, so resetting it after the block must be harmless.
    outlived = value.subscribe([&] { ++told; });
  }
  outlived.reset();
  EXPECT_EQ(told, 0);
}

TEST(ObservableTests, ObserverMayUnsubscribeAnotherWhileBeingTold) {
  Observable<int> value(0);
  Subscription second;
  int firstTold = 0;
  int secondTold = 0;
  auto first = value.subscribe([&] {
    ++firstTold;
    second.reset();
  });
  second = value.subscribe([&] { ++secondTold; });
  value = 1;
  EXPECT_EQ(firstTold, 1);
  EXPECT_EQ(secondTold, 0);
}

}  // namespace
}  // namespace orvelle
