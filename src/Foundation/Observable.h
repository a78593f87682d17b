#pragma once

#include <functional>
#include <utility>

#include "Foundation/ObserverList.h"
#include "Foundation/Subscription.h"

namespace orvelle {

// A value whose readers are told when it changes.
//
// - set(): observers are told only when the new value differs from the old.
// - modify(): an in-place change; observers are told always, whether or not the
//   value really changed (the preferences store relies on that).
// - observeNextChange(): a one-shot observation told *before* the new value is
//   stored, like a "will change" report; the observer re-arms if it wants more.
// - subscribe(): a lasting observation told *after* each change.
template <class T>
class Observable {
 public:
  using Observer = std::function<void()>;

  Observable() : value_{} {}
  explicit Observable(T initial) : value_(std::move(initial)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const { return value_; }
  operator const T&() const { return value_; }  // NOLINT(google-explicit-constructor)

  // Returns true when the value changed (and observers were told).
  bool set(T newValue) {
    if (newValue == value_) return false;
    oneShot_.notifyOnce();
    value_ = std::move(newValue);
    lasting_.notify();
    return true;
  }
  Observable& operator=(T newValue) {
    set(std::move(newValue));
    return *this;
  }

  // In-place change: observers are told even when the result equals the old value.
  // Returns true when the value changed.
  template <class Mutator>
  bool modify(Mutator&& mutate) {
    T before = value_;
    oneShot_.notifyOnce();
    std::forward<Mutator>(mutate)(value_);
    lasting_.notify();
    return !(before == value_);
  }

  // Replaces the value without telling anyone (for loading).
  void setSilently(T newValue) { value_ = std::move(newValue); }

  [[nodiscard]] Subscription subscribe(Observer observer) { return lasting_.add(std::move(observer)); }
  [[nodiscard]] Subscription observeNextChange(Observer observer) { return oneShot_.add(std::move(observer)); }

 private:
  T value_;
  ObserverList<> lasting_;
  ObserverList<> oneShot_;
};

}  // namespace orvelle
