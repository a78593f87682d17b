#pragma once

#include <gio/gio.h>

#include <mutex>
#include <string>

#include "Platform/GLibHandles.h"

namespace orvelle {

// Answers the sandboxed web process whether a page may read a file. The
// sandbox shows that process none of the person's files, so it cannot follow
// a symbolic link in a page's folder to see where it leads; this process can.
// It listens on a Unix socket in a private folder of its own, which the
// sandbox is given; each connection asks one question (FileReadResolution.h)
// and is answered on a thread of the service, which needs nothing of the
// main loop.
class FileReadQuestionService {
 public:
  FileReadQuestionService();
  ~FileReadQuestionService();
  FileReadQuestionService(const FileReadQuestionService&) = delete;
  FileReadQuestionService& operator=(const FileReadQuestionService&) = delete;

  // Empty when the service could not start.
  [[nodiscard]] const std::string& folder() const { return folder_; }
  [[nodiscard]] const std::string& socketPath() const { return socketPath_; }
  void setMediaViewerPath(const std::string& path);

 private:
  static gboolean onConnection(GThreadedSocketService* service, GSocketConnection* connection, GObject* source, gpointer self);
  void answer(GSocketConnection* connection);

  std::string folder_;
  std::string socketPath_;
  std::mutex viewerLock_;
  std::string mediaViewerPath_;
  GObjectPtr<GSocketService> service_;
  SignalConnection run_;
};

}  // namespace orvelle
