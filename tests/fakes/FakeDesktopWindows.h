/*
 * Lets a test replace the list of other desktop windows and notify each subscriber through an
 * ObserverList.
 */
#pragma once

#include <functional>
#include <vector>

#include "Displays/DesktopWindowsProviding.h"
#include "Foundation/ObserverList.h"

namespace orvelle::testing {

// Other windows set by the test; change() tells the observers.
class FakeDesktopWindows final : public DesktopWindowsProviding {
 public:
  [[nodiscard]] std::vector<DesktopWindow> windows() const override { return list; }
  [[nodiscard]] Subscription observeChanges(std::function<void()> action) override { return observers_.add(std::move(action)); }

  // The list is replaced before notify(), so an observer that calls windows() sees the new list.
  void change(std::vector<DesktopWindow> windows) {
    list = std::move(windows);
    observers_.notify();
  }

  std::vector<DesktopWindow> list;

 private:
  ObserverList<> observers_;
};

}  // namespace orvelle::testing
