/*
 * A test log sink that keeps each LogRecord in the public records vector and answers queries over
 * their messages.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Log.h"

namespace orvelle::testing {

// Collects every record while it is installed; restores the previous sink on destruction.
class CapturingLogSink final : public LogSink {
 public:
  // setLogSink returns the sink it replaces, which is kept so the destructor can put it back;
  // sinks made in nested scopes therefore unwind in reverse order.
  CapturingLogSink() : previous_(setLogSink(this)) {}
  ~CapturingLogSink() override { setLogSink(previous_); }
  // Copies are deleted since each would restore the same previous sink.
  CapturingLogSink(const CapturingLogSink&) = delete;
  CapturingLogSink& operator=(const CapturingLogSink&) = delete;

  void write(const LogRecord& record) override { records.push_back(record); }

  [[nodiscard]] std::vector<std::string> messages() const {
    std::vector<std::string> result;
    for (const auto& record : records) result.push_back(record.message);
    return result;
  }
  [[nodiscard]] int count(const std::string& message) const {
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const LogRecord& r) { return r.message == message; }));
  }
  [[nodiscard]] bool contains(const std::string& message) const { return count(message) > 0; }
  void clear() { records.clear(); }

  std::vector<LogRecord> records;

 private:
  LogSink* previous_;
};

}  // namespace orvelle::testing
