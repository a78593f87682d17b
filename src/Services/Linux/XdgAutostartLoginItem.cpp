/*
 * Manages the person's XDG autostart desktop entry. Registering builds the entry in a GKeyFile,
 * checks it the way GLib would launch it, saves a copy of any entry the person wrote themselves,
 * then writes the new text atomically. Unregistering also copies first, then either deletes the
 * person's entry or, when a system folder holds an entry of the same name, overwrites it with a
 * hidden one. Reading the status picks the entry a session would honour, the person's before the
 * first system one, and runs it through the hidden, desktop and launchability tests in turn. The
 * marker key written into every entry tells later calls their own entries from the person's.
 */
#include "Services/Linux/XdgAutostartLoginItem.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "Foundation/ApplicationIdentifier.h"
#include "Platform/GLibHandles.h"
#include "Platform/XdgPaths.h"

namespace orvelle {

namespace {

// Every key is read and written in the [Desktop Entry] group, and loadEntry treats a file without
// that group as unreadable.
constexpr const char* group = G_KEY_FILE_DESKTOP_GROUP;
// Set in every entry Orvelle writes, so it can tell its own from the person's.
constexpr const char* writtenByOrvelleKey = "X-Orvelle-LoginItem";
constexpr const char* comment = "Any web page as a live wallpaper on every monitor";
constexpr const char* gnomeEnabledKey = "X-GNOME-Autostart-enabled";

// Empty pieces are dropped, so "GNOME::Unity:" gives two desktops, and a null variable gives none.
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
  // Percent signs are doubled first, so the quoting below works on the doubled text: "50%" becomes
  // "50%%" and stays unquoted.
  std::string escaped;
  for (const char character : argument) {
    escaped += character;
    if (character == '%') escaped += '%';
  }
  // An empty argument is quoted too, giving a pair of double quotes rather than nothing. A path
  // with a space, such as /opt/my app, comes out wrapped in double quotes.
  if (!argument.empty() && argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) return escaped;
  std::string quoted = "\"";
  for (const char character : escaped) {
    // Inside double quotes only these four characters take a backslash; spaces and single quotes
    // are kept as they are.
    if (character == '"' || character == '`' || character == '$' || character == '\\') quoted += '\\';
    quoted += character;
  }
  return quoted + "\"";
}

// Returns false when the key is absent or not a list, so an absent NotShowIn never disables an
// entry.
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
  // The error, not the returned value, tells absence apart from false, because GLib also returns
  // FALSE on failure.
  const gboolean value = g_key_file_get_boolean(file, group, key, error.out());
  if (error) return std::nullopt;
  return value != FALSE;
}

GKeyFilePtr loadEntry(const std::string& path) {
  GKeyFilePtr file(g_key_file_new());
  // Returns null both for a file that cannot be parsed and for one that parses but lacks the
  // desktop group; statusOf reports either case as damaged.
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr) || !g_key_file_has_group(file.get(), group)) {
    return GKeyFilePtr();
  }
  return file;
}

std::string stringKey(GKeyFile* file, const char* key) {
  GCharPtr value(g_key_file_get_string(file, group, key, nullptr));
  return value ? value.get() : "";
}

// Whether a session could start the entry: GLib, as sessions use it, refuses
// one whose TryExec or Exec program is not found.
bool canStart(GKeyFile* file) {
  GObjectPtr<GDesktopAppInfo> info = GObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_keyfile(file));
  return info.get() != nullptr;
}

// Entries Orvelle wrote: marked as such, or as versions before the mark wrote
// them (these keys only, this name and comment, an "orvelle" program without
// arguments), which replacing loses nothing of.
bool writtenByOrvelle(GKeyFile* file) {
  // A marker set to true settles it. A marker set to false, or one that is not a Boolean, falls
  // through to the older-format test.
  if (booleanKey(file, writtenByOrvelleKey).value_or(false)) return true;
  if (stringKey(file, G_KEY_FILE_DESKTOP_KEY_NAME) != "Orvelle" || stringKey(file, G_KEY_FILE_DESKTOP_KEY_COMMENT) != comment) return false;
  const std::set<std::string> earlierKeys{
      G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_KEY_NAME,     G_KEY_FILE_DESKTOP_KEY_COMMENT, G_KEY_FILE_DESKTOP_KEY_EXEC,
      G_KEY_FILE_DESKTOP_KEY_ICON, G_KEY_FILE_DESKTOP_KEY_TERMINAL, G_KEY_FILE_DESKTOP_KEY_HIDDEN,  gnomeEnabledKey};
  GStrvPtr keys(g_key_file_get_keys(file, group, nullptr, nullptr));
  // g_key_file_get_keys can return null, hence the check. Any key outside the earlier set, such as
  // an OnlyShowIn the person added, makes the entry theirs.
  for (gchar** key = keys.get(); key && *key; ++key) {
    if (!earlierKeys.count(*key)) return false;
  }
  gchar** argv = nullptr;
  // An empty or unparsable Exec fails here, so such an entry is not taken as one this code wrote.
  if (!g_shell_parse_argv(stringKey(file, G_KEY_FILE_DESKTOP_KEY_EXEC).c_str(), nullptr, &argv, nullptr)) return false;
  GStrvPtr arguments(argv);
  GCharPtr name(g_path_get_basename(argv[0]));
  // A successful parse yields at least one word, so argv[0] exists. Only a lone word with the
  // expected file name passes; a command with an extra option has two words and stays the
  // person's.
  return g_strv_length(argv) == 1 && std::strcmp(name.get(), "orvelle") == 0;
}

bool writeNewFile(const std::string& path, const std::string& bytes) {
  // O_EXCL makes a taken name fail with EEXIST, which keepPersonsOwnEntry uses to move on to the
  // next copy name. O_NOFOLLOW refuses a symbolic link as the last path part, and mode 0600 keeps
  // the copy readable by its owner only.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t written = 0; ok && written < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    // An interrupted write is retried. A zero-byte write counts as failure, so the loop cannot
    // spin without progress.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  // errno is saved because close and g_unlink may change it, and the caller reads errno to decide
  // whether to try another name. A failed copy is removed rather than left half written.
  const int error = errno;
  close(fd);
  if (!ok) {
    g_unlink(path.c_str());
    errno = error;
  }
  return ok;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::string configFolder, std::vector<std::string> systemConfigFolders, std::string program,
                                             std::vector<std::string> currentDesktops)
    : configFolder_(std::move(configFolder)),
      systemConfigFolders_(std::move(systemConfigFolders)),
      program_(std::move(program)),
      currentDesktops_(std::move(currentDesktops)) {}

XdgAutostartLoginItem::XdgAutostartLoginItem()
    : XdgAutostartLoginItem(
          xdg::configHome().string(),
          [] {
            std::vector<std::string> folders;
            for (const auto& folder : xdg::systemConfigDirectories()) folders.push_back(folder.string());
            return folders;
          }(),
          runningProgram(), splitDesktops(g_getenv("XDG_CURRENT_DESKTOP"))) {}

std::string XdgAutostartLoginItem::runningProgram() {
  // If /proc/self/exe cannot be read, the result is a bare program name rather than an absolute
  // path.
  GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
  std::string program = executable ? executable.get() : "orvelle";
  // After an upgrade replaced the running file, the kernel names it "<path> (deleted)".
  const std::string replaced = " (deleted)";
  // The size test needs more than the suffix, so a name that is only the suffix stays whole. For
  // example, "/usr/bin/app (deleted)" becomes "/usr/bin/app".
  if (program.size() > replaced.size() && program.compare(program.size() - replaced.size(), replaced.size(), replaced) == 0) {
    program.resize(program.size() - replaced.size());
  }
  return program;
}

std::string XdgAutostartLoginItem::entryPath() const {
  return xdg::autostartDirectory(configFolder_) / (std::string(applicationIdentifier) + ".desktop");
}

std::optional<std::string> XdgAutostartLoginItem::systemEntryPath() const {
  // Folders are tried in the given order and the first that holds the file wins. Any kind of file
  // counts, since G_FILE_TEST_EXISTS does not check for a regular file.
  for (const auto& folder : systemConfigFolders_) {
    const std::string path = xdg::autostartDirectory(folder) / (std::string(applicationIdentifier) + ".desktop");
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return path;
  }
  return std::nullopt;
}

std::string XdgAutostartLoginItem::entryText() const {
  GKeyFilePtr file(g_key_file_new());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, "Orvelle");
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_COMMENT, comment);
  // TryExec holds the raw path and Exec the escaped one: TryExec is a single path, while Exec is a
  // command line that gets parsed.
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, program_.c_str());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC, execArgument(program_).c_str());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, applicationIdentifier);
  g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_boolean(file.get(), group, gnomeEnabledKey, TRUE);
  // The marker lets keepPersonsOwnEntry recognise this entry later and replace it without keeping
  // a copy.
  g_key_file_set_boolean(file.get(), group, writtenByOrvelleKey, TRUE);
  gsize length = 0;
  GCharPtr text(g_key_file_to_data(file.get(), &length, nullptr));
  return std::string(text.get(), length);
}

// Holds only the keys a parser needs, plus Hidden=true and the marker, so a later registration
// overwrites this hidden entry without saving a copy of it.
std::string XdgAutostartLoginItem::hiddenEntryText() const {
  GKeyFilePtr file(g_key_file_new());
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, "Orvelle");
  g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC, execArgument(program_).c_str());
  g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, TRUE);
  g_key_file_set_boolean(file.get(), group, writtenByOrvelleKey, TRUE);
  gsize length = 0;
  GCharPtr text(g_key_file_to_data(file.get(), &length, nullptr));
  return std::string(text.get(), length);
}

std::optional<std::string> XdgAutostartLoginItem::registerItem() {
  const std::string text = entryText();
  GKeyFilePtr entry(g_key_file_new());
  // The text is parsed back so the launch check sees exactly what would be written, TryExec
  // included.
  g_key_file_load_from_data(entry.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
  // Checked as a session would before anything is written.
  if (!canStart(entry.get())) {
    return "a session could not start " + program_ + " (not found or not executable); the autostart entry is left as it was";
  }
  // The person's entry is copied before anything is written; when no copy can be made, the write
  // never happens.
  if (auto failure = keepPersonsOwnEntry()) return failure;
  return writeEntry(text);
}

std::optional<std::string> XdgAutostartLoginItem::unregisterItem() {
  if (auto failure = keepPersonsOwnEntry()) return failure;
  // Without an entry of the person's, a system one would still start Orvelle:
  // only a hidden entry of the same name turns it off.
  if (systemEntryPath()) return writeEntry(hiddenEntryText());
  // unlink, not remove: whatever stands there that is not a file stays.
  if (g_unlink(entryPath().c_str()) != 0 && errno != ENOENT) {
    return "cannot remove " + entryPath() + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

std::optional<std::string> XdgAutostartLoginItem::writeEntry(const std::string& text) {
  const std::string folder = xdg::autostartDirectory(configFolder_);
  // A missing folder is created with owner-only access; an existing folder keeps its mode.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return "cannot create " + folder + ": " + std::strerror(errno);
  }
  // Written beside the entry and renamed over it: a half-written entry is never seen.
  GErrorOut error;
  // DURABLE also syncs the data before the rename. The new entry gets mode 0644 whatever mode the
  // previous file had.
  if (!g_file_set_contents_full(entryPath().c_str(), text.data(), static_cast<gssize>(text.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0644,
                                error.out())) {
    return std::string(error.message());
  }
  return std::nullopt;
}

std::optional<std::string> XdgAutostartLoginItem::keepPersonsOwnEntry() {
  const std::string path = entryPath();
  struct stat info {};
  // Nothing there, or nothing a copy could keep (a folder, say): the change
  // that follows reports what stands in its way.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Entries this code wrote, whether marked or in the older format, are replaced without a copy.
  // An unparsable file is treated as the person's and copied.
  if (GKeyFilePtr entry = loadEntry(path); entry && writtenByOrvelle(entry.get())) return std::nullopt;
  gchar* contents = nullptr;
  gsize length = 0;
  GErrorOut error;
  if (!g_file_get_contents(path.c_str(), &contents, &length, error.out())) {
    return "cannot keep a copy of your own autostart entry " + path + " before changing it: " + error.message();
  }
  GCharPtr owned(contents);
  const std::string bytes(contents, length);
  // Candidate names run .saved, .saved-2 and so on up to .saved-100; number 1 has no suffix, so
  // .saved-1 is never used.
  for (int number = 1; number <= 100; ++number) {
    const std::string copy = path + ".saved" + (number == 1 ? std::string() : "-" + std::to_string(number));
    if (writeNewFile(copy, bytes)) {
      log_.info("kept your own autostart entry " + path + " as " + copy + " before changing it");
      return std::nullopt;
    }
    // Only a taken name moves on to the next number. Any other error, such as a read-only folder,
    // stops at once and reports that error.
    if (errno != EEXIST) return "cannot keep a copy of your own autostart entry " + path + " as " + copy + ": " + std::strerror(errno);
    // An earlier copy of the same entry is copy enough.
    gchar* earlier = nullptr;
    gsize earlierLength = 0;
    if (g_file_get_contents(copy.c_str(), &earlier, &earlierLength, nullptr)) {
      GCharPtr ownedEarlier(earlier);
      // A taken name already holding the same bytes needs no new copy. An unreadable or different
      // file there moves on to the next number.
      if (std::string(earlier, earlierLength) == bytes) return std::nullopt;
    }
  }
  return "cannot keep a copy of your own autostart entry " + path + ": too many copies beside it";
}

LoginItemStatus XdgAutostartLoginItem::readStatus() const {
  // The person's entry, whatever it says, hides a system entry of the same name.
  if (g_file_test(entryPath().c_str(), G_FILE_TEST_EXISTS)) return statusOf(entryPath());
  if (auto systemEntry = systemEntryPath()) return statusOf(*systemEntry);
  return LoginItemStatus::notRegistered;
}

LoginItemStatus XdgAutostartLoginItem::statusOf(const std::string& path) const {
  GKeyFilePtr file = loadEntry(path);
  // The first test that matches decides the status, so a hidden entry reports disabled even when
  // its program is missing.
  if (!file) return LoginItemStatus::damaged;
  if (booleanKey(file.get(), G_KEY_FILE_DESKTOP_KEY_HIDDEN).value_or(false)) return LoginItemStatus::disabled;
  // An absent or non-Boolean value counts as true, so only an explicit false disables the entry.
  if (!booleanKey(file.get(), gnomeEnabledKey).value_or(true)) return LoginItemStatus::disabled;
  // An OnlyShowIn that lists none of the current desktops disables the entry. With no current
  // desktops known, any OnlyShowIn key does.
  if (g_key_file_has_key(file.get(), group, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN, nullptr) &&
      !listsAny(file.get(), G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN, currentDesktops_)) {
    return LoginItemStatus::disabled;
  }
  if (listsAny(file.get(), G_KEY_FILE_DESKTOP_KEY_NOT_SHOW_IN, currentDesktops_)) return LoginItemStatus::disabled;
  // Only entries that apply to this desktop reach this test, so cannotStart means an active entry
  // whose program cannot be launched.
  if (!canStart(file.get())) return LoginItemStatus::cannotStart;
  return LoginItemStatus::enabled;
}

}  // namespace orvelle
