#pragma once

#include <functional>
#include <utility>

namespace orvelle {

// The bus requests the condition watchers have in flight, so their
// composition can tell when every initial reading is known.
class PendingRequests {
 public:
  explicit PendingRequests(std::function<void()> onSettled = {}) : onSettled_(std::move(onSettled)) {}
  PendingRequests(const PendingRequests&) = delete;
  PendingRequests& operator=(const PendingRequests&) = delete;

  void started() { ++count_; }
  [[nodiscard]] int count() const { return count_; }

  // Held while an answer is handled: the count drops, and settling is told,
  // only once the handler is done, since it may first start the next request.
  // Never made for a cancelled request (its owner is gone).
  class Answer {
   public:
    explicit Answer(PendingRequests& requests) : requests_(requests) {}
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() {
      if (--requests_.count_ == 0 && requests_.onSettled_) requests_.onSettled_();
    }

   private:
    PendingRequests& requests_;
  };

 private:
  int count_ = 0;
  std::function<void()> onSettled_;
};

}  // namespace orvelle
