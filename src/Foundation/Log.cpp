/*
 * Routes log records to a single process-wide sink held in a file-level pointer, and gives the
 * text names of categories and levels.
 */
#include "Foundation/Log.h"

namespace orvelle {

namespace {
LogSink* activeSink = nullptr;
}

std::string_view logCategoryName(LogCategory category) {
  switch (category) {
    case LogCategory::lifecycle: return "lifecycle";
    case LogCategory::desktopwindows: return "desktopwindows";
    case LogCategory::webrendering: return "webrendering";
    case LogCategory::playbackpolicy: return "playbackpolicy";
    case LogCategory::systemwallpaper: return "systemwallpaper";
    case LogCategory::preferences: return "preferences";
    case LogCategory::energy: return "energy";
    case LogCategory::softwareupdates: return "softwareupdates";
  }
  // Reached only by a value outside the listed enumerators.
  return "unknown";
}

std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
  }
  return "unknown";
}

LogSink* setLogSink(LogSink* sink) {
  LogSink* previous = activeSink;
  // Swaps the sink and returns the old one, so a caller can restore it later.
  activeSink = sink;
  return previous;
}

LogSink* currentLogSink() { return activeSink; }

void Logger::write(LogLevel level, std::string message) const {
  // With no sink installed, the message is dropped.
  if (activeSink) activeSink->write(LogRecord{category_, level, std::move(message)});
}

}  // namespace orvelle
