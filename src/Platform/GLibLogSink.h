#pragma once

#include "Foundation/Log.h"

namespace orvelle {

// Writes records through GLib structured logging: to the journal when the
// process runs under it, else to stderr. Debug records are shown only when
// G_MESSAGES_DEBUG asks for them (GLib's own rule); info and above always.
class GLibLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override;
};

}  // namespace orvelle
