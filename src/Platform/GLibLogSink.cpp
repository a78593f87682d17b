#include "Platform/GLibLogSink.h"

#include <glib.h>

#include <string>

namespace orvelle {

namespace {

GLogLevelFlags glibLevel(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return G_LOG_LEVEL_DEBUG;
    // GLib hides its INFO level like DEBUG unless G_MESSAGES_DEBUG asks; our
    // info lines are meant to be seen, so they go out as messages (the
    // journal still gets priority 6 from the PRIORITY field).
    case LogLevel::info: return G_LOG_LEVEL_MESSAGE;
    // G_LOG_LEVEL_ERROR aborts the process: errors go out as warnings and
    // faults as criticals.
    case LogLevel::error: return G_LOG_LEVEL_WARNING;
    case LogLevel::fault: return G_LOG_LEVEL_CRITICAL;
  }
  return G_LOG_LEVEL_MESSAGE;
}

const char* syslogPriority(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "7";
    case LogLevel::info: return "6";
    case LogLevel::error: return "3";
    case LogLevel::fault: return "2";
  }
  return "5";
}

}  // namespace

void GLibLogSink::write(const LogRecord& record) {
  const std::string subsystem(logSubsystem);
  const std::string category(logCategoryName(record.category));
  // GLIB_DOMAIN makes G_MESSAGES_DEBUG=tech.brackwell.orvelle work; the
  // subsystem and category travel as their own journal fields.
  const GLogField fields[] = {
      {"GLIB_DOMAIN", subsystem.c_str(), -1},
      {"PRIORITY", syslogPriority(record.level), -1},
      {"MESSAGE", record.message.c_str(), -1},
      {"ORVELLE_SUBSYSTEM", subsystem.c_str(), -1},
      {"ORVELLE_CATEGORY", category.c_str(), -1},
  };
  g_log_structured_array(glibLevel(record.level), fields, G_N_ELEMENTS(fields));
}

}  // namespace orvelle
