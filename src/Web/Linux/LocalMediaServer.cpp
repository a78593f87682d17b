/*
 * Serves chosen files over HTTP/1.1 on a loopback port the system picks, with one request per
 * connection. addressFor registers a path under a random token and builds its address. Worker
 * threads of the threaded socket service run serve, which looks the token up through pathForToken
 * under the same lock, reads the headers, and answers with the whole file or one byte range. The
 * two maps are only ever added to, so a token stays valid for the server's life. If the
 * constructor cannot bind, port_ stays 0 and addressFor gives none.
 */
#include "Web/Linux/LocalMediaServer.h"

#include <algorithm>
#include <cstdio>

#include "Foundation/Log.h"

namespace orvelle {

namespace {

// Maps the text after the last dot, lowercased, to a media type: "clip.MP4" gives "mp4" and so
// video/mp4. A path with no dot, or with an extension not in the table, gives
// application/octet-stream.
std::string contentType(const std::string& path) {
  static const std::map<std::string, std::string> types{
      {"webm", "video/webm"}, {"mp4", "video/mp4"},   {"m4v", "video/mp4"},     {"mkv", "video/x-matroska"},
      {"mov", "video/quicktime"}, {"ogv", "video/ogg"}, {"avi", "video/x-msvideo"}, {"mpg", "video/mpeg"},
      {"png", "image/png"},   {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},   {"webp", "image/webp"},
      {"gif", "image/gif"},   {"avif", "image/avif"}, {"svg", "image/svg+xml"}, {"bmp", "image/bmp"},
      {"apng", "image/apng"}};
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return "application/octet-stream";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(g_ascii_tolower(c));
  const auto found = types.find(extension);
  return found == types.end() ? "application/octet-stream" : found->second;
}

// True only when every byte was written; the error is dropped and the caller just stops.
bool writeAll(GOutputStream* output, const std::string& text) {
  return g_output_stream_write_all(output, text.data(), text.size(), nullptr, nullptr, nullptr);
}

// A reply with no body and the given status; each reply also closes the connection.
void answer(GOutputStream* output, const char* status) {
  writeAll(output, std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// "bytes=A-B", "bytes=A-", "bytes=-N" against a file of `size` bytes; false
// when the range cannot be served.
bool parseRange(const std::string& value, goffset size, goffset& first, goffset& last) {
  // Only a single range is served, so a list such as "bytes=0-1,5-9" is refused.
  if (value.rfind("bytes=", 0) != 0 || value.find(',') != std::string::npos) return false;
  const std::string bounds = value.substr(6);
  const auto dash = bounds.find('-');
  if (dash == std::string::npos) return false;
  const std::string start = bounds.substr(0, dash);
  const std::string end = bounds.substr(dash + 1);
  char* stop = nullptr;
  // Suffix form: "bytes=-500" on a 1000-byte file gives 500..999, and a suffix at least as large
  // as the file gives the whole file.
  if (start.empty()) {
    const auto suffix = g_ascii_strtoll(end.c_str(), &stop, 10);
    if (end.empty() || *stop || suffix <= 0) return false;
    first = suffix >= size ? 0 : size - suffix;
    last = size - 1;
  } else {
    // Offset form: "bytes=100-" on 1000 bytes gives 100..999, and "bytes=900-2000" is cut to
    // 900..999.
    first = g_ascii_strtoll(start.c_str(), &stop, 10);
    if (*stop || first < 0) return false;
    last = size - 1;
    if (!end.empty()) {
      last = g_ascii_strtoll(end.c_str(), &stop, 10);
      if (*stop || last < first) return false;
      if (last >= size) last = size - 1;
    }
  }
  // A start at or past the end cannot be served. An empty file never can, since size is 0 and
  // first is at least 0.
  return first < size;
}

}  // namespace

LocalMediaServer::LocalMediaServer() {
  // At most four connections are served at once, each on a thread of its own.
  service_ = GObjectPtr<GSocketService>::adopt(g_threaded_socket_service_new(4));
  GObjectPtr<GInetAddress> loopback = GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  // Port 0 lets the system pick a free port; the port actually bound is read back from `bound`.
  GObjectPtr<GSocketAddress> address = GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
  GSocketAddress* bound = nullptr;
  GErrorOut error;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                     nullptr, &bound, error.out())) {
    Logger(LogCategory::webrendering).error("cannot serve videos and pictures to the viewer: " +
                                            std::string(error.get() ? error.get()->message : "no loopback socket"));
    // port_ stays 0, so addressFor gives none and no handler is connected.
    return;
  }
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  // The run signal fires on a worker thread for each accepted connection.
  run_ = connectSignal(service_.get(), "run", onConnection, this);
  g_socket_service_start(service_.get());
}

LocalMediaServer::~LocalMediaServer() {
  // Accepting stops and the listener closes before the handler is disconnected.
  g_socket_service_stop(service_.get());
  g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  run_.disconnect();
}

std::optional<std::string> LocalMediaServer::addressFor(const std::string& path) {
  if (port_ == 0) return std::nullopt;
  std::lock_guard lock(filesLock_);
  // operator[] inserts an empty token for a new path, so asking for the same path again returns
  // the same token and the same address.
  auto& token = tokensByPath_[path];
  if (token.empty()) {
    // 128 random bits, as hex.
    char text[33];
    // Each step writes eight hex digits and a terminating NUL; the fourth step ends at text[32],
    // which leaves 32 digits.
    for (int index = 0; index < 4; ++index) std::snprintf(text + index * 8, 9, "%08x", g_random_int());
    token = text;
    filesByToken_[token] = path;
  }
  // The escaped file name after the token only makes the address look like the file; serve ignores
  // it.
  GCharPtr name(g_path_get_basename(path.c_str()));
  GCharPtr escaped(g_uri_escape_string(name.get(), nullptr, FALSE));
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + token + "/" + escaped.get();
}

std::optional<std::string> LocalMediaServer::pathForToken(const std::string& token) const {
  // Called on service threads while the main loop may be adding entries, so it takes the same lock
  // as addressFor.
  std::lock_guard lock(filesLock_);
  const auto found = filesByToken_.find(token);
  if (found == filesByToken_.end()) return std::nullopt;
  return found->second;
}

gboolean LocalMediaServer::onConnection(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  static_cast<LocalMediaServer*>(self)->serve(connection);
  // TRUE marks the connection as handled, so no other run handler gets it.
  return TRUE;
}

void LocalMediaServer::serve(GSocketConnection* connection) {
  // On a thread of the service: blocking reads and writes, one request.
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  GObjectPtr<GDataInputStream> lines = GObjectPtr<GDataInputStream>::adopt(g_data_input_stream_new(input));
  // Dropping the line reader must not close the connection's input while the answer is still being
  // written.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(lines.get()), FALSE);
  GCharPtr requestLine(g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, nullptr));
  if (!requestLine) return;
  std::string range;
  // At most 100 header lines are read; if no blank line comes by then, the request is answered as
  // it stands. A line that cannot be read ends the connection with no answer.
  for (int count = 0; count < 100; ++count) {
    GCharPtr header(g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, nullptr));
    if (!header) return;
    std::string line = header.get();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    // Only the Range header matters, and its value is trimmed of surrounding spaces.
    if (g_ascii_strncasecmp(line.c_str(), "range:", 6) == 0) range = g_strstrip(line.data() + 6);
  }
  std::string request = requestLine.get();
  if (!request.empty() && request.back() == '\r') request.pop_back();
  const bool head = request.rfind("HEAD ", 0) == 0;
  // Any other method gets 405. HEAD gets the same headers as GET, without the body.
  if (!head && request.rfind("GET ", 0) != 0) return answer(output, "405 Method Not Allowed");
  const auto pathStart = request.find(' ') + 1;
  const auto pathEnd = request.find(' ', pathStart);
  const std::string target = request.substr(pathStart, pathEnd - pathStart);
  // "/<token>/<name>": only the token counts.
  const auto tokenEnd = target.find('/', 1);
  const auto path = target.size() > 1 ? pathForToken(target.substr(1, tokenEnd == std::string::npos ? std::string::npos : tokenEnd - 1))
                                      : std::nullopt;
  // An unknown token, or a bare "/", gives 404, so only registered paths are ever opened.
  if (!path) return answer(output, "404 Not Found");
  GObjectPtr<GFile> file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path->c_str()));
  GObjectPtr<GFileInputStream> stream = GObjectPtr<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, nullptr));
  GObjectPtr<GFileInfo> info;
  // The size is asked of the open stream, so it describes the file that is actually sent.
  if (stream.get()) info = GObjectPtr<GFileInfo>::adopt(g_file_input_stream_query_info(stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr));
  // A file that cannot be opened or measured also gives 404.
  if (!stream.get() || !info.get()) return answer(output, "404 Not Found");
  const goffset size = g_file_info_get_size(info.get());
  goffset first = 0;
  goffset last = size - 1;
  const bool partial = !range.empty();
  if (partial && !parseRange(range, size, first, last)) {
    // An unparseable or unservable range gets 416, carrying the file's full size.
    return (void)writeAll(output, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
                                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
  // The range 500..999 gives 500 bytes; an empty file gives 0.
  const goffset length = size > 0 ? last - first + 1 : 0;
  std::string headers = std::string("HTTP/1.1 ") + (partial ? "206 Partial Content" : "200 OK") + "\r\nContent-Type: " +
                        contentType(*path) + "\r\nContent-Length: " + std::to_string(length) +
                        "\r\nAccept-Ranges: bytes\r\nCache-Control: no-store\r\nConnection: close\r\n";
  if (partial) headers += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size) + "\r\n";
  // A HEAD request or an empty file stops after the headers, and a failed header write ends the
  // connection.
  if (!writeAll(output, headers + "\r\n") || head || length == 0) return;
  // Moves to the range's start; a failed seek drops the connection rather than sending bytes from
  // the wrong place.
  if (first > 0 && !g_seekable_seek(G_SEEKABLE(stream.get()), first, G_SEEK_SET, nullptr, nullptr)) return;
  char buffer[64 * 1024];
  goffset left = length;
  // Copies at most 64 KiB at a time until length bytes are sent. An early end of file or a read
  // error just stops, which leaves the response short.
  while (left > 0) {
    const gssize read = g_input_stream_read(G_INPUT_STREAM(stream.get()), buffer,
                                            static_cast<gsize>(std::min<goffset>(left, sizeof buffer)), nullptr, nullptr);
    if (read <= 0) return;
    // The engine closes the connection when it has what it wants.
    if (!g_output_stream_write_all(output, buffer, static_cast<gsize>(read), nullptr, nullptr, nullptr)) return;
    left -= read;
  }
}

}  // namespace orvelle
