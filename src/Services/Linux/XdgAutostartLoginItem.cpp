#include "Services/Linux/XdgAutostartLoginItem.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "Foundation/ApplicationIdentifier.h"
#include "Platform/GLibHandles.h"
#include "Platform/XdgPaths.h"

namespace orvelle {

namespace {

constexpr const char* group = G_KEY_FILE_DESKTOP_GROUP;

std::vector<std::string> splitDesktops(const char* text) {
  std::vector<std::string> desktops;
  if (!text) return desktops;
  GStrvPtr parts(g_strsplit(text, ":", -1));
  for (gchar** part = parts.get(); *part; ++part) {
    if (**part) desktops.emplace_back(*part);
  }
  return desktops;
}

// An Exec argument as desktop entries require: quoted when it holds a
// reserved character, and "%" doubled so it is no field code.
std::string execArgument(const std::string& argument) {
  std::string escaped;
  for (const char character : argument) {
    escaped += character;
    if (character == '%') escaped += '%';
  }
  if (!argument.empty() && argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) return escaped;
  std::string quoted = "\"";
  for (const char character : escaped) {
    if (character == '"' || character == '`' || character == '$' || character == '\\') quoted += '\\';
    quoted += character;
  }
  return quoted + "\"";
}

bool listsAny(GKeyFile* file, const char* key, const std::vector<std::string>& desktops) {
  GStrvPtr listed(g_key_file_get_string_list(file, group, key, nullptr, nullptr));
  if (!listed) return false;
  for (gchar** entry = listed.get(); *entry; ++entry) {
    for (const auto& desktop : desktops) {
      if (desktop == *entry) return true;
    }
  }
  return false;
}

// A Boolean key: none when absent or not a Boolean.
std::optional<bool> booleanKey(GKeyFile* file, const char* key) {
  GErrorOut error;
  const gboolean value = g_key_file_get_boolean(file, group, key, error.out());
  if (error) return std::nullopt;
  return value != FALSE;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::string configFolder, std::string program, std::vector<std::string> currentDesktops)
    : configFolder_(std::move(configFolder)), program_(std::move(program)), currentDesktops_(std::move(currentDesktops)) {}

XdgAutostartLoginItem::XdgAutostartLoginItem()
    : XdgAutostartLoginItem(xdg::configHome().string(), ORVELLE_INSTALLED_PROGRAM, splitDesktops(g_getenv("XDG_CURRENT_DESKTOP"))) {}

std::string XdgAutostartLoginItem::entryPath() const {
  return xdg::autostartDirectory(configFolder_) / (std::string(applicationIdentifier) + ".desktop");
}

std::string XdgAutostartLoginItem::entryText() const {
  GKeyFilePtr file(g_key_file_new());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, "Orvelle");
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_COMMENT, "Any web page as a live wallpaper on every monitor");
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC, execArgument(program_).c_str());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, applicationIdentifier);
  g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_boolean(file.get(), group, "X-GNOME-Autostart-enabled", TRUE);
  gsize length = 0;
  GCharPtr text(g_key_file_to_data(file.get(), &length, nullptr));
  return std::string(text.get(), length);
}

std::optional<std::string> XdgAutostartLoginItem::registerItem() {
  const std::string folder = configFolder_ + "/autostart";
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return "cannot create " + folder + ": " + std::strerror(errno);
  }
  // Written beside the entry and renamed over it: a half-written entry is never seen.
  const std::string text = entryText();
  GErrorOut error;
  if (!g_file_set_contents_full(entryPath().c_str(), text.data(), static_cast<gssize>(text.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0644,
                                error.out())) {
    return std::string(error.message());
  }
  return std::nullopt;
}

std::optional<std::string> XdgAutostartLoginItem::unregisterItem() {
  // unlink, not remove: whatever stands there that is not a file stays.
  if (g_unlink(entryPath().c_str()) != 0 && errno != ENOENT) {
    return "cannot remove " + entryPath() + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

LoginItemStatus XdgAutostartLoginItem::readStatus() const {
  if (!g_file_test(entryPath().c_str(), G_FILE_TEST_EXISTS)) return LoginItemStatus::notRegistered;
  GKeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), entryPath().c_str(), G_KEY_FILE_NONE, nullptr) || !g_key_file_has_group(file.get(), group)) {
    return LoginItemStatus::damaged;
  }
  if (booleanKey(file.get(), G_KEY_FILE_DESKTOP_KEY_HIDDEN).value_or(false)) return LoginItemStatus::disabled;
  if (!booleanKey(file.get(), "X-GNOME-Autostart-enabled").value_or(true)) return LoginItemStatus::disabled;
  if (g_key_file_has_key(file.get(), group, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN, nullptr) &&
      !listsAny(file.get(), G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN, currentDesktops_)) {
    return LoginItemStatus::disabled;
  }
  if (listsAny(file.get(), G_KEY_FILE_DESKTOP_KEY_NOT_SHOW_IN, currentDesktops_)) return LoginItemStatus::disabled;
  return LoginItemStatus::enabled;
}

}  // namespace orvelle
