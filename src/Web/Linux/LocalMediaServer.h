#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/GLibHandles.h"

namespace orvelle {

// Hands the built-in viewer the one video or picture it shows. The sandboxed
// web process cannot open the person's files, and the engine's media player
// reads only web addresses through the network process, so each chosen file
// is served on the loopback interface under an address nobody can guess, with
// byte ranges for seeking and looping. Nothing else is ever served.
class LocalMediaServer {
 public:
  LocalMediaServer();
  ~LocalMediaServer();
  LocalMediaServer(const LocalMediaServer&) = delete;
  LocalMediaServer& operator=(const LocalMediaServer&) = delete;

  // The address that serves the file at `path` from now on, or none when the
  // server could not start.
  [[nodiscard]] std::optional<std::string> addressFor(const std::string& path);

 private:
  static gboolean onConnection(GThreadedSocketService* service, GSocketConnection* connection, GObject* source, gpointer self);
  void serve(GSocketConnection* connection);
  [[nodiscard]] std::optional<std::string> pathForToken(const std::string& token) const;

  std::uint16_t port_ = 0;
  mutable std::mutex filesLock_;
  std::map<std::string, std::string> filesByToken_;
  std::map<std::string, std::string> tokensByPath_;
  GObjectPtr<GSocketService> service_;
  SignalConnection run_;
};

}  // namespace orvelle
