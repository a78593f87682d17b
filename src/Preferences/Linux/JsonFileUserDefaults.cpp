#include "Preferences/Linux/JsonFileUserDefaults.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/GLibHandles.h"

namespace orvelle {

namespace {

constexpr const char* base64Member = "$base64";

using Json = nlohmann::ordered_json;

// The JSON value `data` spells, when storing it as that value loses nothing
// of its meaning; none otherwise.
std::optional<Json> jsonValueOf(const std::vector<std::uint8_t>& data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  if (value.is_object() && value.contains(base64Member)) return std::nullopt;
  // Numbers beyond a double's range parse to infinity and would be written as null.
  Json again = Json::parse(value.dump(), nullptr, false);
  if (again.is_discarded() || again != value) return std::nullopt;
  return value;
}

std::string errnoText(int error) { return std::strerror(error); }

bool writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string JsonFileUserDefaults::standardPath() {
  GCharPtr path(g_build_filename(g_get_user_config_dir(), "tech.brackwell.Orvelle", "defaults.json", nullptr));
  return path.get();
}

JsonFileUserDefaults::JsonFileUserDefaults() : JsonFileUserDefaults(standardPath()) {}

JsonFileUserDefaults::JsonFileUserDefaults(std::string path) : path_(std::move(path)) { load(); }

void JsonFileUserDefaults::load() {
  gchar* contents = nullptr;
  gsize length = 0;
  GErrorOut error;
  if (!g_file_get_contents(path_.c_str(), &contents, &length, error.out())) {
    // No file yet is the first start, not a failure.
    if (!error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      log_.error("could not read the user defaults " + path_ + ": " + error.message() + "; starting with empty defaults");
    }
    return;
  }
  GCharPtr owned(contents);
  Json parsed = Json::parse(std::string_view(contents, length), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    log_.error("the user defaults " + path_ + " are not a JSON object; starting with empty defaults and leaving the file as it is until the next change");
    keepUnusableFile_ = true;
    return;
  }
  values_ = std::move(parsed);
}

std::optional<std::vector<std::uint8_t>> JsonFileUserDefaults::dataForKey(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  const Json& value = *it;
  if (value.is_object() && value.contains(base64Member)) {
    const Json& encoded = value[base64Member];
    if (!encoded.is_string()) return std::nullopt;
    const std::string& text = encoded.get_ref<const std::string&>();
    // g_base64_decode skips what is not base64; insist on a clean encoding instead.
    if (text.size() % 4 != 0 || text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") != std::string::npos) {
      return std::nullopt;
    }
    gsize length = 0;
    guchar* decoded = g_base64_decode(text.c_str(), &length);
    std::vector<std::uint8_t> data(decoded, decoded + length);
    g_free(decoded);
    return data;
  }
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void JsonFileUserDefaults::setData(const std::string& key, std::vector<std::uint8_t> data) {
  if (auto value = jsonValueOf(data)) {
    values_[key] = std::move(*value);
  } else {
    GCharPtr encoded(g_base64_encode(data.data(), data.size()));
    values_[key] = Json::object({{base64Member, std::string(encoded.get())}});
  }
  write(values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

bool JsonFileUserDefaults::write(const std::string& text) {
  GCharPtr folder(g_path_get_dirname(path_.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    log_.error("could not create the folder " + std::string(folder.get()) + " for the user defaults: " + errnoText(errno));
    return false;
  }
  std::string temporary = path_ + ".XXXXXX";
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    log_.error("could not write the user defaults " + path_ + ": " + errnoText(errno));
    return false;
  }
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && keepUnusableFile_) {
    // A hard link keeps the old bytes under the new name while the rename
    // below replaces the original name.
    const std::string kept = path_ + ".unreadable";
    g_unlink(kept.c_str());
    if (link(path_.c_str(), kept.c_str()) == 0) {
      log_.info("kept the unreadable user defaults as " + kept);
    } else {
      log_.error("could not keep the unreadable user defaults as " + kept + ": " + errnoText(errno));
    }
  }
  if (ok && rename(temporary.c_str(), path_.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    g_unlink(temporary.c_str());
    log_.error("could not write the user defaults " + path_ + ": " + errnoText(failure));
    return false;
  }
  keepUnusableFile_ = false;
  // The rename is durable only once the folder itself is flushed.
  const int folderFd = open(folder.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
}

}  // namespace orvelle
