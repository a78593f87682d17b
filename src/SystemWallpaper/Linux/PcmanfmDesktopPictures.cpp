/*
 * Sets the LXDE or LXQt wallpaper by running the flavour's program with its set-wallpaper
 * arguments, and reads the wallpaper back from that program's desktop configuration file. A
 * PcmanfmFlavour bundles the program, profile, configuration file, group, key names and an
 * argument builder; lxde and lxqt differ only in those values. setPicture turns the address into a
 * local path, builds argv and waits for the program within a deadline. currentPicture loads the
 * first configuration file that exists and returns its wallpaper as a file URI, unless the mode is
 * a colour.
 */
#include "SystemWallpaper/Linux/PcmanfmDesktopPictures.h"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include "Platform/GLibHandles.h"
#include "Platform/XdgPaths.h"
#include "SystemWallpaper/DesktopMonitorNames.h"

namespace orvelle {

namespace {

// The program hands the wallpaper to the running desktop and returns at once.
constexpr gint64 programDeadlineInMicroseconds = 10 * G_USEC_PER_SEC;

// pcmanfm joins the path to its option and crops. For example, profile "LXDE" and /p.png give
// --profile LXDE --set-wallpaper=/p.png --wallpaper-mode=crop.
std::vector<std::string> lxdeArguments(const std::string& profile, const std::string& path) {
  return {"--profile", profile, "--set-wallpaper=" + path, "--wallpaper-mode=crop"};
}

// pcmanfm-qt puts the profile inside its option, passes the path and mode as separate words, and
// uses "zoom".
std::vector<std::string> lxqtArguments(const std::string& profile, const std::string& path) {
  return {"--profile=" + profile, "--set-wallpaper", path, "--wallpaper-mode", "zoom"};
}

// The first configuration file that exists: the user's, then the system's.
std::optional<std::string> configurationPath(const std::string& relative) {
  auto folders = xdg::systemConfigDirectories();
  // The user's folder goes first, so a user file takes precedence over any system copy.
  folders.insert(folders.begin(), xdg::configHome());
  for (const auto& folder : folders) {
    const auto path = folder / relative;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return path.string();
  }
  return std::nullopt;
}

// Runs `argv` to its end, at most for the deadline; none on success.
std::optional<std::string> runProgram(const std::vector<std::string>& arguments) {
  std::vector<gchar*> argv;
  // The pointers borrow the buffers of `arguments`. The const_cast only meets the gchar**
  // parameter type; nothing here writes through them.
  for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  GErrorOut error;
  // DO_NOT_REAP_CHILD keeps the child for the waitpid loop below. SEARCH_PATH finds the program by
  // name, as answers() does, and the program's input and output go to /dev/null.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, error.out())) {
    return arguments.front() + ": " + error.message();
  }
  const gint64 deadline = g_get_monotonic_time() + programDeadlineInMicroseconds;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && g_get_monotonic_time() < deadline) g_usleep(10000);
  if (ended == 0) {
    // The blocking waitpid after SIGKILL reaps the killed child, so no zombie is left behind.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    return arguments.front() + " did not finish";
  }
  g_spawn_close_pid(pid);
  // Success only on a normal exit with status 0. A signal, a non-zero status or a waitpid error
  // all count as failure.
  if (ended < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return arguments.front() + " failed";
  return std::nullopt;
}

}  // namespace

PcmanfmFlavour PcmanfmFlavour::lxde(std::string profile) {
  // For example, lxde() reads "pcmanfm/LXDE/desktop-items-0.conf" under group "*".
  std::string file = "pcmanfm/" + profile + "/desktop-items-0.conf";
  return {"pcmanfm", std::move(profile), std::move(file), "*", "wallpaper", "wallpaper_mode", lxdeArguments};
}

PcmanfmFlavour PcmanfmFlavour::lxqt(std::string profile) {
  std::string file = "pcmanfm-qt/" + profile + "/settings.conf";
  return {"pcmanfm-qt", std::move(profile), std::move(file), "Desktop", "Wallpaper", "WallpaperMode", lxqtArguments};
}

PcmanfmDesktopPictures::PcmanfmDesktopPictures(PcmanfmFlavour flavour, const ScreenProviding& screens)
    : flavour_(std::move(flavour)), screens_(screens) {}

bool PcmanfmDesktopPictures::answers(const PcmanfmFlavour& flavour) {
  // Only checks that the program is on PATH, not that its desktop is running.
  GCharPtr found(g_find_program_in_path(flavour.program.c_str()));
  return found != nullptr;
}

std::vector<DisplayIdentifier> PcmanfmDesktopPictures::connectedDisplays() const { return identifiedScreens(screens_.screens()); }

std::optional<DesktopPicture> PcmanfmDesktopPictures::currentPicture(const DisplayIdentifier&) {
  const auto path = configurationPath(flavour_.configurationFile);
  if (!path) return std::nullopt;
  GKeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path->c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  GCharPtr mode(g_key_file_get_string(file.get(), flavour_.group.c_str(), flavour_.modeKey.c_str(), nullptr));
  // A colour mode, compared without regard to case, means no picture even when a wallpaper key
  // remains.
  if (mode && g_ascii_strcasecmp(mode.get(), "color") == 0) return std::nullopt;
  GCharPtr wallpaper(g_key_file_get_string(file.get(), flavour_.group.c_str(), flavour_.wallpaperKey.c_str(), nullptr));
  // A missing key or a relative path gives no picture.
  if (!wallpaper || !g_path_is_absolute(wallpaper.get())) return std::nullopt;
  GCharPtr address(g_filename_to_uri(wallpaper.get(), nullptr, nullptr));
  if (!address) return std::nullopt;
  return DesktopPicture{address.get(), {}};
}

std::optional<std::string> PcmanfmDesktopPictures::setPicture(const DisplayIdentifier&, const DesktopPicture& picture) {
  // Only addresses that convert to a local filename can be passed, because the program takes a
  // path.
  GCharPtr path(g_filename_from_uri(picture.address.c_str(), nullptr, nullptr));
  if (!path) return "not a local file: " + picture.address;
  std::vector<std::string> arguments{flavour_.program};
  for (auto& argument : flavour_.setArguments(flavour_.profile, path.get())) arguments.push_back(std::move(argument));
  return runProgram(arguments);
}

}  // namespace orvelle
