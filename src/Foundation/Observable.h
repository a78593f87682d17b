#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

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

  Observable() : state_(std::make_shared<State>()) {}
  explicit Observable(T initial) : state_(std::make_shared<State>(std::move(initial))) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const { return state_->value; }
  operator const T&() const { return state_->value; }  // NOLINT(google-explicit-constructor)

  // Returns true when the value changed (and observers were told).
  bool set(T newValue) {
    if (newValue == state_->value) return false;
    willChange();
    state_->value = std::move(newValue);
    didChange();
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
    T before = state_->value;
    willChange();
    std::forward<Mutator>(mutate)(state_->value);
    didChange();
    return !(before == state_->value);
  }

  // Replaces the value without telling anyone (for loading).
  void setSilently(T newValue) { state_->value = std::move(newValue); }

  [[nodiscard]] Subscription subscribe(Observer observer) { return add(state_->lasting, std::move(observer)); }
  [[nodiscard]] Subscription observeNextChange(Observer observer) { return add(state_->oneShot, std::move(observer)); }

 private:
  // Built from its first value, so T needs no default constructor unless
  // Observable() is used.
  struct State {
    State() : value{} {}
    explicit State(T initial) : value(std::move(initial)) {}
    T value;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, Observer> lasting;
    std::map<std::uint64_t, Observer> oneShot;
  };

  Subscription add(std::map<std::uint64_t, Observer>& table, Observer observer) {
    const auto id = state_->nextId++;
    table.emplace(id, std::move(observer));
    std::weak_ptr<State> weak = state_;
    const bool isOneShot = &table == &state_->oneShot;
    return Subscription([weak, id, isOneShot] {
      if (auto state = weak.lock()) (isOneShot ? state->oneShot : state->lasting).erase(id);
    });
  }

  void willChange() {
    auto pending = std::exchange(state_->oneShot, {});
    for (auto& [id, observer] : pending) observer();
  }
  void didChange() {
    // Copy: observers may subscribe or unsubscribe while being told.
    auto observers = state_->lasting;
    for (auto& [id, observer] : observers) {
      if (state_->lasting.count(id)) observer();
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace orvelle
