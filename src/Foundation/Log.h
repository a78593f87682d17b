#pragma once

#include <string>
#include <string_view>

namespace orvelle {

// The log subsystem shared by every category.
inline constexpr std::string_view logSubsystem = "tech.brackwell.orvelle";

enum class LogCategory {
  lifecycle,
  desktopwindows,
  webrendering,
  playbackpolicy,
  systemwallpaper,
  preferences,
  energy,
  softwareupdates,
};

enum class LogLevel { debug, info, error, fault };

std::string_view logCategoryName(LogCategory category);
std::string_view logLevelName(LogLevel level);

struct LogRecord {
  LogCategory category;
  LogLevel level;
  std::string message;
};

// Where log records go. The process has one active sink; tests swap in a
// capturing one.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

// Installs `sink` as the process's sink (nullptr: records are dropped) and
// returns the previous one.
LogSink* setLogSink(LogSink* sink);
LogSink* currentLogSink();

// "true"/"false", as Boolean log arguments are written.
inline const char* logBool(bool value) { return value ? "true" : "false"; }

// A category's logger. Messages are the final text: callers put the arguments
// in themselves.
class Logger {
 public:
  explicit Logger(LogCategory category) : category_(category) {}

  void debug(std::string message) const { write(LogLevel::debug, std::move(message)); }
  void info(std::string message) const { write(LogLevel::info, std::move(message)); }
  void error(std::string message) const { write(LogLevel::error, std::move(message)); }
  void fault(std::string message) const { write(LogLevel::fault, std::move(message)); }

  [[nodiscard]] LogCategory category() const { return category_; }

 private:
  void write(LogLevel level, std::string message) const;
  LogCategory category_;
};

}  // namespace orvelle
