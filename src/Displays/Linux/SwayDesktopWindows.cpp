/*
 * Tracks sway's windows through two connections to its IPC socket: one subscribed to window and
 * workspace events and drained without blocking from the GLib main loop, the other used blocking
 * to request the tree. Each batch of whole event messages schedules one delayed tree read, so a
 * burst of events costs a single request. A read parses the tree into DesktopWindow values and
 * notifies observers only when the list differs from the one held. connect must see the
 * subscription accepted before the constructor runs, and the constructor reads the tree once
 * straight away.
 */
#include "Displays/Linux/SwayDesktopWindows.h"

#include <gio/gunixsocketaddress.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>

namespace orvelle {

namespace {

constexpr char magic[] = "i3-ipc";
constexpr std::size_t magicLength = 6;
// A header is the six magic bytes, then the payload length and the message type as 4-byte values
// in the host's byte order, so 14 bytes in all.
constexpr std::size_t headerLength = magicLength + 8;
constexpr std::uint32_t subscribeMessage = 2;
constexpr std::uint32_t getTreeMessage = 4;
// Replies larger than this are not a tree we can use.
constexpr std::uint32_t largestReply = 64 * 1024 * 1024;
// Coalesces the events of one change; short, since a display uncovered must draw again soon.
constexpr Duration readDelay{40};

GSocket* socketOf(GSocketConnection* connection) { return g_socket_connection_get_socket(connection); }

// g_socket_send may send only part of the buffer, so this loops until all is sent; a zero or
// negative count (an error) gives false.
bool sendAll(GSocket* socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const gssize count = g_socket_send(socket, bytes.data() + sent, bytes.size() - sent, nullptr, nullptr);
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

// A zero count means the peer closed before `length` bytes came, which fails like an error.
bool receiveAll(GSocket* socket, char* buffer, std::size_t length) {
  std::size_t received = 0;
  while (received < length) {
    const gssize count = g_socket_receive(socket, buffer + received, length - received, nullptr, nullptr);
    if (count <= 0) return false;
    received += static_cast<std::size_t>(count);
  }
  return true;
}

// For example GET_TREE with an empty payload gives 14 bytes: the magic, a length of 0 and a type
// of 4.
std::string message(std::uint32_t type, const std::string& payload) {
  std::string bytes(magic, magicLength);
  const auto length = static_cast<std::uint32_t>(payload.size());
  bytes.append(reinterpret_cast<const char*>(&length), 4);
  bytes.append(reinterpret_cast<const char*>(&type), 4);
  return bytes + payload;
}

// Sends one message and reads its reply, skipping any event in between.
std::optional<std::string> exchange(GSocketConnection* connection, std::uint32_t type, const std::string& payload) {
  GSocket* socket = socketOf(connection);
  if (!sendAll(socket, message(type, payload))) return std::nullopt;
  for (;;) {
    char header[headerLength];
    if (!receiveAll(socket, header, headerLength) || std::memcmp(header, magic, magicLength) != 0) return std::nullopt;
    std::uint32_t length = 0;
    std::uint32_t replyType = 0;
    std::memcpy(&length, header + magicLength, 4);
    std::memcpy(&replyType, header + magicLength + 4, 4);
    if (length > largestReply) return std::nullopt;
    std::string body(length, '\0');
    if (length > 0 && !receiveAll(socket, body.data(), length)) return std::nullopt;
    if (replyType == type) return body;
  }
}

// An empty pointer comes back when the synchronous connect fails; the error itself is dropped.
GObjectPtr<GSocketConnection> open(const std::string& socketPath) {
  GObjectPtr<GSocketClient> client = GObjectPtr<GSocketClient>::adopt(g_socket_client_new());
  GObjectPtr<GSocketAddress> address = GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(socketPath.c_str()));
  GSocketConnection* connection =
      g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, nullptr);
  return GObjectPtr<GSocketConnection>::adopt(connection);
}

// A window is an object with a numeric "pid" and no non-empty "nodes" array; containers are only
// walked. Both "nodes" and "floating_nodes" are followed, so floating windows are found too. A
// missing "rect" leaves the frame at its default, and a nonzero "fullscreen_mode" counts as
// full-screen.
void collect(const nlohmann::json& node, long ownProcess, std::vector<DesktopWindow>& windows) {
  if (!node.is_object()) return;
  const bool isWindow = node.contains("pid") && node["pid"].is_number() &&
                        (!node.contains("nodes") || !node["nodes"].is_array() || node["nodes"].empty());
  if (isWindow) {
    DesktopWindow window;
    if (const auto rect = node.find("rect"); rect != node.end() && rect->is_object()) {
      window.frame = {rect->value("x", 0.0), rect->value("y", 0.0), rect->value("width", 0.0), rect->value("height", 0.0)};
    }
    const auto mode = node.find("fullscreen_mode");
    window.fullScreen = mode != node.end() && mode->is_number() && mode->get<int>() != 0;
    // Sway marks what is on a workspace shown now (and not in the scratchpad) as visible.
    const auto visible = node.find("visible");
    window.onCurrentWorkspace = visible != node.end() && visible->is_boolean() && visible->get<bool>();
    window.ours = node["pid"].get<long>() == ownProcess;
    windows.push_back(window);
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (const auto list = node.find(children); list != node.end() && list->is_array()) {
      for (const auto& child : *list) collect(child, ownProcess, windows);
    }
  }
}

}  // namespace

std::vector<DesktopWindow> SwayDesktopWindows::windowsInTree(const std::string& treeJson, long ownProcess) {
  std::vector<DesktopWindow> windows;
  // Parsing without exceptions turns malformed JSON into a discarded value, which yields an empty
  // list.
  const auto tree = nlohmann::json::parse(treeJson, nullptr, false);
  if (!tree.is_discarded()) collect(tree, ownProcess, windows);
  return windows;
}

// Only the events connection subscribes, so the requests connection gets nothing but replies. The
// answer is accepted when it contains "true" anywhere, a plain substring test.
std::unique_ptr<SwayDesktopWindows> SwayDesktopWindows::connect(const std::string& socketPath, Scheduler& scheduler) {
  auto events = open(socketPath);
  auto requests = open(socketPath);
  if (!events || !requests) return nullptr;
  const auto answer = exchange(events.get(), subscribeMessage, R"(["window","workspace"])");
  if (!answer || answer->find("true") == std::string::npos) return nullptr;
  return std::unique_ptr<SwayDesktopWindows>(new SwayDesktopWindows(std::move(events), std::move(requests), scheduler));
}

SwayDesktopWindows::SwayDesktopWindows(GObjectPtr<GSocketConnection> events, GObjectPtr<GSocketConnection> requests,
                                       Scheduler& scheduler)
    : events_(std::move(events)), requests_(std::move(requests)), scheduler_(scheduler) {
  GSocket* socket = socketOf(events_.get());
  // Non-blocking only after connect's blocking subscribe exchange, so onEvents can drain the
  // socket and stop at would-block.
  g_socket_set_blocking(socket, FALSE);
  eventSource_ = g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  g_source_set_callback(eventSource_, G_SOURCE_FUNC(onEvents), this, nullptr);
  g_source_attach(eventSource_, nullptr);
  // The first tree is read synchronously here, on the blocking requests connection.
  read();
}

// The source carries `this` as callback data, so it is destroyed here to stop callbacks; it is
// null when onEvents has already removed it.
SwayDesktopWindows::~SwayDesktopWindows() {
  if (eventSource_) {
    g_source_destroy(eventSource_);
    g_source_unref(eventSource_);
  }
}

Subscription SwayDesktopWindows::observeChanges(std::function<void()> action) { return observers_.add(std::move(action)); }

gboolean SwayDesktopWindows::onEvents(GSocket* socket, GIOCondition condition, gpointer data) {
  auto* self = static_cast<SwayDesktopWindows*>(data);
  bool closed = (condition & (G_IO_HUP | G_IO_ERR)) != 0;
  char buffer[4096];
  for (;;) {
    GErrorOut error;
    const gssize count = g_socket_receive(socket, buffer, sizeof buffer, nullptr, error.out());
    if (count > 0) {
      self->pending_.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    // Zero means sway closed the connection; any error but would-block is treated the same.
    if (count == 0 || !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) closed = true;
    break;
  }
  // Every whole message is an event (the subscription's reply came before).
  bool changed = false;
  // Bodies are never examined: each complete message counts as a change. For example 20 pending
  // bytes whose header states a length of 10 need 24, so they wait for more.
  while (self->pending_.size() >= headerLength) {
    std::uint32_t length = 0;
    std::memcpy(&length, self->pending_.data() + magicLength, 4);
    if (self->pending_.size() < headerLength + length) break;
    self->pending_.erase(0, headerLength + length);
    changed = true;
  }
  if (changed) self->scheduleRead();
  if (closed) {
    self->log_.error("sway's IPC connection closed; covered displays are no longer noticed");
    // Drops our reference and nulls the pointer so the destructor does not destroy the source
    // again; returning G_SOURCE_REMOVE has GLib destroy it.
    g_source_unref(self->eventSource_);
    self->eventSource_ = nullptr;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// At most one read is pending; events within readDelay join it. The handle is reset inside the
// task before reading, so events arriving during the read schedule a fresh one.
void SwayDesktopWindows::scheduleRead() {
  if (read_ && !read_->isCancelled()) return;
  read_ = scheduler_.scheduleAfter(readDelay, SchedulerClock::monotonic, [this] {
    read_.reset();
    read();
  });
}

// A failed exchange leaves windows_ as it was; observers hear of a new list only when it compares
// unequal to the old one.
void SwayDesktopWindows::read() {
  const auto tree = exchange(requests_.get(), getTreeMessage, "");
  if (!tree) return;
  auto windows = windowsInTree(*tree, static_cast<long>(getpid()));
  if (windows == windows_) return;
  windows_ = std::move(windows);
  observers_.notify();
}

}  // namespace orvelle
