/*
 * Reads and sets the per-output wallpaper of sway through its IPC socket. Each exchange opens a
 * fresh Unix socket and sends the magic bytes, the payload length, the message type and the
 * payload, then reads a reply framed by the same header. A display is mapped to a sway output name
 * by asking for the active outputs with their rectangles and matching them to the display.
 * currentPicture fetches the loaded configuration text and finds the background for that output,
 * preferring a line for that output over one for "*". setPicture runs an "output … bg … fill"
 * command and requires every result to report success.
 */
#include "SystemWallpaper/Linux/SwayDesktopPictures.h"

#include <glib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Platform/GLibHandles.h"
#include "Platform/XdgPaths.h"

namespace orvelle {

namespace {

using Json = nlohmann::json;

// The IPC message types used here: running a command, getting the outputs, and getting the
// configuration.
constexpr unsigned runCommand = 0;
constexpr unsigned getOutputs = 3;
constexpr unsigned getConfig = 9;
constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};

// Closes the socket however the exchange ends.
struct Socket {
  // -1 means no socket was opened, so the destructor has nothing to close.
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// Loops because write may send fewer bytes than asked. EINTR retries, while an error or a
// zero-byte write fails, including a timeout set on the socket.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A read of 0 means sway closed the connection before `size` bytes arrived, so this returns false.
bool readAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The words of a configuration line, quotes removed, as sway splits them.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> result;
  std::string current;
  bool inWord = false;
  char quote = 0;
  for (std::size_t index = 0; index < line.size(); ++index) {
    const char c = line[index];
    if (quote) {
      // Inside quotes, a backslash takes the next character literally; for example, "a\"b" gives
      // a"b.
      if (c == '\\' && index + 1 < line.size()) {
        current += line[++index];
      } else if (c == quote) {
        quote = 0;
      } else {
        current += c;
      }
    } else if (c == '"' || c == '\'') {
      // An opening quote starts a word even if it stays empty, so "" yields one empty word.
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) result.push_back(current);
      current.clear();
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord) result.push_back(current);
  return result;
}

// Declared ahead so that answers and exchange can call it before its definition further down.
std::optional<std::string> exchangeWithSway(const std::string& socketPath, unsigned type, const std::string& payload,
                                            std::string& error);

// A command argument in double quotes, so spaces and quotes in a path survive.
std::string quotedArgument(const std::string& text) {
  std::string result = "\"";
  for (const char c : text) {
    // Backslash and double quote are escaped, so a path such as /a "b" stays one quoted argument.
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  return result + "\"";
}

}  // namespace

SwayDesktopPictures::SwayDesktopPictures(const ScreenProviding& screens, std::string socketPath)
    : screens_(screens), socketPath_(std::move(socketPath)) {}

bool SwayDesktopPictures::answers(const std::string& socketPath) {
  // An empty socket path is refused without trying to connect.
  if (socketPath.empty()) return false;
  std::string error;
  // Any framed reply to a get-outputs request counts as sway answering.
  return exchangeWithSway(socketPath, getOutputs, "", error).has_value();
}

std::vector<DisplayIdentifier> SwayDesktopPictures::connectedDisplays() const { return identifiedScreens(screens_.screens()); }

std::optional<std::string> SwayDesktopPictures::exchange(unsigned type, const std::string& payload, std::string& error) const {
  return exchangeWithSway(socketPath_, type, payload, error);
}

namespace {

std::optional<std::string> exchangeWithSway(const std::string& socketPath, unsigned type, const std::string& payload,
                                            std::string& error) {
  Socket socket;
  socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so a path whose size is sun_path's length or more
  // is refused.
  if (socket.fd < 0 || socketPath.size() >= sizeof address.sun_path) {
    error = "no socket for sway's IPC";
    return std::nullopt;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // sway answers at once; a hung compositor must not hang us.
  const timeval timeout{5, 0};
  // With these 5-second timeouts, a blocked read or write returns an error, and readAll or
  // writeAll then fails.
  setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(socket.fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = "cannot reach sway at " + socketPath + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string message(magic, sizeof magic);
  // Length and type are each a uint32 in host byte order. For example, a get-outputs request with
  // no payload is the 6 magic bytes followed by 0 and 3.
  const std::uint32_t header[2] = {static_cast<std::uint32_t>(payload.size()), type};
  message.append(reinterpret_cast<const char*>(header), sizeof header);
  message += payload;
  char replyHeader[sizeof magic + sizeof header];
  if (!writeAll(socket.fd, message.data(), message.size()) || !readAll(socket.fd, replyHeader, sizeof replyHeader) ||
      std::memcmp(replyHeader, magic, sizeof magic) != 0) {
    error = "no answer from sway at " + socketPath;
    return std::nullopt;
  }
  std::uint32_t replySize = 0;
  std::memcpy(&replySize, replyHeader + sizeof magic, sizeof replySize);
  std::string reply(replySize, '\0');
  // Replies declaring more than 64 MiB are refused.
  if (replySize > (64u << 20) || !readAll(socket.fd, reply.data(), reply.size())) {
    error = "incomplete answer from sway";
    return std::nullopt;
  }
  return reply;
}

}  // namespace

std::optional<std::string> SwayDesktopPictures::outputName(const DisplayIdentifier& display, std::string& error) const {
  const auto screen = screenWithIdentifier(screens_.screens(), display);
  if (!screen) {
    error = "display " + display.rawValue() + " is not connected";
    return std::nullopt;
  }
  const auto reply = exchange(getOutputs, "", error);
  if (!reply) return std::nullopt;
  // Parsing without exceptions means invalid JSON is not an array, so no names are collected and
  // the lookup below fails.
  const Json outputs = Json::parse(*reply, nullptr, false);
  std::vector<DesktopMonitorName> names;
  if (outputs.is_array()) {
    for (const auto& output : outputs) {
      // Inactive outputs, and entries without a string name, are skipped.
      if (!output.is_object() || !output.value("active", false) || !output.contains("name") || !output["name"].is_string()) continue;
      const Json rect = output.value("rect", Json::object());
      // Missing rectangle fields default to 0.
      ScreenFrame frame{rect.value("x", 0.0), rect.value("y", 0.0), rect.value("width", 0.0), rect.value("height", 0.0)};
      names.push_back({output["name"].get<std::string>(), frame});
    }
  }
  auto name = desktopMonitorName(*screen, names);
  if (!name) error = "sway has no output at the place of display " + display.rawValue();
  return name;
}

std::optional<std::string> SwayDesktopPictures::backgroundInConfiguration(const std::string& configuration,
                                                                          const std::string& output, const std::string& home) {
  std::map<std::string, std::string> variables;
  std::optional<std::string> own;
  std::optional<std::string> everyOutput;
  std::istringstream lines(configuration);
  for (std::string line; std::getline(lines, line);) {
    auto parts = words(line);
    // Blank lines and comment lines are skipped.
    if (parts.empty() || parts[0].empty() || parts[0][0] == '#') continue;
    // Longer names first, so "$bg" does not eat the start of "$bgcolour".
    for (auto it = variables.rbegin(); it != variables.rend(); ++it) {
      for (std::size_t index = 1; index < parts.size(); ++index) {
        for (auto at = parts[index].find(it->first); at != std::string::npos; at = parts[index].find(it->first, at + it->second.size())) {
          parts[index].replace(at, it->first.size(), it->second);
        }
      }
    }
    // A later set of the same variable replaces the earlier one. Substitution runs first, so a
    // value may use earlier variables.
    if (parts[0] == "set" && parts.size() >= 3 && !parts[1].empty() && parts[1][0] == '$') {
      variables[parts[1]] = parts[2];
      continue;
    }
    if (parts[0] != "output" || parts.size() < 4) continue;
    // Only lines for this output or for "*" are considered.
    if (parts[1] != output && parts[1] != "*") continue;
    for (std::size_t index = 2; index + 1 < parts.size(); ++index) {
      if (parts[index] != "bg" && parts[index] != "background") continue;
      std::string file = parts[index + 1];
      const std::string mode = index + 2 < parts.size() ? parts[index + 2] : "";
      std::optional<std::string> found;
      // A solid_color mode or a '#' colour gives no picture. Because the result is still assigned
      // below, a later colour line clears an earlier picture. For example, with home /home/u,
      // "output * bg ~/a.png fill" gives /home/u/a.png.
      if (mode != "solid_color" && !file.empty() && file[0] != '#') {
        if (file[0] == '~') file = home + file.substr(1);
        if (g_path_is_absolute(file.c_str())) found = file;
      }
      (parts[1] == output ? own : everyOutput) = found;
      break;
    }
  }
  return own ? own : everyOutput;
}

std::optional<DesktopPicture> SwayDesktopPictures::currentPicture(const DisplayIdentifier& display) {
  std::string error;
  const auto output = outputName(display, error);
  if (!output) return std::nullopt;
  const auto reply = exchange(getConfig, "", error);
  if (!reply) return std::nullopt;
  const Json config = Json::parse(*reply, nullptr, false);
  if (!config.is_object() || !config.contains("config") || !config["config"].is_string()) return std::nullopt;
  // The configuration text is the "config" string of the reply; a `~` prefix is expanded with the
  // home directory.
  const auto file = backgroundInConfiguration(config["config"].get<std::string>(), *output, xdg::homeDirectory().string());
  if (!file) return std::nullopt;
  GCharPtr address(g_filename_to_uri(file->c_str(), nullptr, nullptr));
  if (!address) return std::nullopt;
  return DesktopPicture{address.get(), {}};
}

std::optional<std::string> SwayDesktopPictures::setPicture(const DisplayIdentifier& display, const DesktopPicture& picture) {
  std::string error;
  const auto output = outputName(display, error);
  if (!output) return error;
  GCharPtr path(g_filename_from_uri(picture.address.c_str(), nullptr, nullptr));
  if (!path) return "not a local file: " + picture.address;
  // For example: output "DP-1" bg "/home/u/a b.png" fill.
  const std::string command = "output " + quotedArgument(*output) + " bg " + quotedArgument(path.get()) + " fill";
  const auto reply = exchange(runCommand, command, error);
  if (!reply) return error;
  const Json results = Json::parse(*reply, nullptr, false);
  // An empty array means sway ran nothing.
  if (!results.is_array() || results.empty()) return "sway did not run: " + command;
  for (const auto& result : results) {
    // Any one failed result fails the whole call, and its error text is passed along.
    if (!result.is_object() || !result.value("success", false)) {
      return "sway refused " + command + ": " + (result.is_object() ? result.value("error", std::string("no reason")) : std::string("?"));
    }
  }
  return std::nullopt;
}

}  // namespace orvelle
