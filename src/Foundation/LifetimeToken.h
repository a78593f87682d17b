#pragma once

#include <memory>
#include <utility>

namespace orvelle {

// The "weak self" guard for callbacks that may arrive after their owner is
// gone (scheduled tasks, replies from the system, other objects' reports).
// The owner keeps the token as a member; a guarded callback runs with the
// owner while the token lives and does nothing afterwards. Main loop only.
template <class Owner>
class LifetimeToken {
 public:
  explicit LifetimeToken(Owner& owner) : anchor_(std::make_shared<Owner*>(&owner)) {}
  LifetimeToken(const LifetimeToken&) = delete;
  LifetimeToken& operator=(const LifetimeToken&) = delete;

  // Whether the owner still lives, for a callback that does part of its work
  // regardless of it.
  class Watch {
   public:
    [[nodiscard]] Owner* owner() const {
      auto anchor = anchor_.lock();
      return anchor ? *anchor : nullptr;
    }
    [[nodiscard]] bool expired() const { return anchor_.expired(); }

   private:
    friend class LifetimeToken;
    explicit Watch(std::weak_ptr<Owner*> anchor) : anchor_(std::move(anchor)) {}
    std::weak_ptr<Owner*> anchor_;
  };

  // `action(Owner&, arguments...)`, run only while the owner lives.
  template <class Action>
  [[nodiscard]] auto guard(Action action) const {
    return [watch = this->watch(), action = std::move(action)](auto&&... arguments) {
      if (Owner* owner = watch.owner()) action(*owner, std::forward<decltype(arguments)>(arguments)...);
    };
  }

  [[nodiscard]] Watch watch() const { return Watch(anchor_); }

  // Ends the guard before the token itself goes: an owner's destructor calls
  // it first, so nothing runs against members already being taken down.
  void end() { anchor_.reset(); }

 private:
  std::shared_ptr<Owner*> anchor_;
};

}  // namespace orvelle
