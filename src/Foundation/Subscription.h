#pragma once

#include <functional>
#include <utility>

namespace orvelle {

// Move-only token for a registration (observer, monitor, signal). Destroying or
// resetting it ends the registration; the cancel function must be safe to call
// after the source is gone (sources hand out functions that hold them weakly).
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  ~Subscription() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  [[nodiscard]] bool isActive() const { return static_cast<bool>(cancel_); }
  explicit operator bool() const { return isActive(); }

 private:
  std::function<void()> cancel_;
};

}  // namespace orvelle
