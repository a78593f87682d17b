/*
 * Answers the web process's questions about local file reads over a Unix socket in a private
 * folder of the user's runtime directory. The constructor sets up and starts a threaded socket
 * service, answer handles each connection on a service thread, and the destructor stops the
 * service and removes the socket and folder. The media viewer path is the only state shared with
 * those threads, so viewerLock_ guards it.
 */
#include "Web/Linux/FileReadQuestionService.h"

#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

#include "Foundation/Log.h"
#include "Web/Linux/FileReadResolution.h"

namespace orvelle {

FileReadQuestionService::FileReadQuestionService() {
  GCharPtr pattern(g_build_filename(g_get_user_runtime_dir(), "orvelle-file-reads-XXXXXX", nullptr));
  // The folder is made with mode 0700, so only its owner can reach the socket inside; on failure
  // no service is set up and no question is answered.
  if (!g_mkdtemp_full(pattern.get(), 0700)) {
    Logger(LogCategory::webrendering).error("cannot make a folder for the web process's file questions in " +
                                            std::string(g_get_user_runtime_dir()) + "; links in a page's folder are refused");
    return;
  }
  const std::string folder = pattern.get();
  GCharPtr socket(g_build_filename(folder.c_str(), "socket", nullptr));
  // At most four connections are answered at once, each on its own thread.
  service_ = GObjectPtr<GSocketService>::adopt(g_threaded_socket_service_new(4));
  GObjectPtr<GSocketAddress> address = GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(socket.get()));
  GErrorOut error;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                                     nullptr, nullptr, error.out())) {
    Logger(LogCategory::webrendering).error("cannot answer the web process's file questions: " +
                                            std::string(error.get() ? error.get()->message : "no socket") +
                                            "; links in a page's folder are refused");
    g_rmdir(folder.c_str());
    return;
  }
  // The folder and socket paths are kept only once listening works, so the destructor removes only
  // what was made.
  folder_ = folder;
  socketPath_ = socket.get();
  run_ = connectSignal(service_.get(), "run", onConnection, this);
  g_socket_service_start(service_.get());
}

FileReadQuestionService::~FileReadQuestionService() {
  if (!service_) return;
  g_socket_service_stop(service_.get());
  g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  run_.disconnect();
  if (!socketPath_.empty()) g_unlink(socketPath_.c_str());
  if (!folder_.empty()) g_rmdir(folder_.c_str());
}

void FileReadQuestionService::setMediaViewerPath(const std::string& path) {
  std::lock_guard lock(viewerLock_);
  mediaViewerPath_ = path;
}

gboolean FileReadQuestionService::onConnection(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  static_cast<FileReadQuestionService*>(self)->answer(connection);
  return TRUE;
}

void FileReadQuestionService::answer(GSocketConnection* connection) {
  // On a thread of the service: blocking reads and writes, one question.
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  GObjectPtr<GDataInputStream> lines = GObjectPtr<GDataInputStream>::adopt(g_data_input_stream_new(input));
  // The line reader must not close the connection's own input stream when it is released, because
  // the connection still owns that stream.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(lines.get()), FALSE);
  GCharPtr document(g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, nullptr));
  GCharPtr address(g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, nullptr));
  // A question is two lines: the document's address, then the address it wants to read; with
  // either one missing, no answer is written.
  if (!document || !address) return;
  std::string viewer;
  {
    std::lock_guard lock(viewerLock_);
    viewer = mediaViewerPath_;
  }
  // The path is copied under the lock so that the decision itself runs without holding it.
  const std::string reply = programAllowsFileRead(document.get(), address.get(), viewer) ? std::string(allowAnswer) + "\n" : "refuse\n";
  g_output_stream_write_all(output, reply.data(), reply.size(), nullptr, nullptr, nullptr);
}

}  // namespace orvelle
