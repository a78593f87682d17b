#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace orvelle::testing {

// One ordered record of calls, shareable by several fakes so that a test can
// check the order across collaborators.
class CallJournal {
 public:
  void record(std::string call) { entries_.push_back(std::move(call)); }
  [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }
  [[nodiscard]] int count(const std::string& call) const {
    return static_cast<int>(std::count(entries_.begin(), entries_.end(), call));
  }
  [[nodiscard]] bool contains(const std::string& call) const { return count(call) > 0; }
  void clear() { entries_.clear(); }

 private:
  std::vector<std::string> entries_;
};

}  // namespace orvelle::testing
