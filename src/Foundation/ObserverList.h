#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Foundation/Subscription.h"

namespace orvelle {

// The observers of one kind of report, told in the order they registered.
// While being told, an observer may add registrations, end any of them or end
// the list itself: one ended meanwhile is not told, one added meanwhile waits
// for the next report. A registration's token may outlive the list.
template <class... Args>
class ObserverList {
 public:
  using Observer = std::function<void(Args...)>;

  ObserverList() : state_(std::make_shared<State>()) {}
  // A report under way when the list goes tells nobody else.
  ~ObserverList() { state_->observers.clear(); }
  ObserverList(const ObserverList&) = delete;
  ObserverList& operator=(const ObserverList&) = delete;
  // The registrations move with the list; the one moved from starts empty.
  ObserverList(ObserverList&& other) : state_(std::exchange(other.state_, std::make_shared<State>())) {}
  ObserverList& operator=(ObserverList&& other) {
    if (this != &other) {
      state_->observers.clear();
      state_ = std::exchange(other.state_, std::make_shared<State>());
    }
    return *this;
  }

  [[nodiscard]] Subscription add(Observer observer) {
    const auto id = state_->nextId++;
    state_->observers.emplace(id, std::move(observer));
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      auto state = weak.lock();
      if (!state || state->observers.erase(id) == 0) return;
      if (state->onRegistrationEnded) state->onRegistrationEnded();
    });
  }

  void notify(const Args&... args) const {
    // Held: an observer may end the list while the others wait their turn.
    const auto state = state_;
    for (const auto id : state->ids()) {
      auto found = state->observers.find(id);
      if (found == state->observers.end()) continue;
      auto observer = found->second;  // kept while it runs, even if it ends its own registration
      observer(args...);
    }
  }

  // Ends every registration present now, then tells those observers: for
  // one-shot observations that re-register if they want more.
  void notifyOnce(const Args&... args) {
    auto taken = std::exchange(state_->observers, {});
    for (auto& [id, observer] : taken) observer(args...);
  }

  [[nodiscard]] bool empty() const { return state_->observers.empty(); }
  [[nodiscard]] std::size_t size() const { return state_->observers.size(); }
  // Ends every registration without telling anyone.
  void clear() { state_->observers.clear(); }

  // Runs after a registration is ended through its token, for sources that
  // listen to the system only while someone listens to them.
  void setOnRegistrationEnded(std::function<void()> action) { state_->onRegistrationEnded = std::move(action); }

 private:
  struct State {
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, Observer> observers;
    std::function<void()> onRegistrationEnded;

    [[nodiscard]] std::vector<std::uint64_t> ids() const {
      std::vector<std::uint64_t> result;
      result.reserve(observers.size());
      for (const auto& [id, observer] : observers) result.push_back(id);
      return result;
    }
  };

  std::shared_ptr<State> state_;
};

}  // namespace orvelle
