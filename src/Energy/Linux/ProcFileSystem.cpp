/*
 * Reads and parses per-process kernel files under a root folder: the list of process numbers, the
 * stat line, the memory fields of status and smaps_rollup, and the fdinfo of descriptors open on
 * DRM devices. Shared helpers do the groundwork: readText pulls in a whole file, forEachField
 * splits it into key and value at each line's first colon, and numberWithUnit and kibibytes turn
 * values into numbers and bytes. Each reader returns none when its file cannot be read or lacks
 * the field it needs, so a process that vanishes mid-read simply drops out.
 */
#include "Energy/Linux/ProcFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <memory>

namespace orvelle {

namespace {

// The character-device major number of DRM devices; only descriptors on this major are treated as
// graphics clients.
constexpr unsigned drmMajor = 226;

// Reads a whole (small) kernel file; none when it cannot be opened or read.
std::optional<std::string> readText(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  // Reads in chunks until end of file instead of relying on a known size. A failed read partway
  // discards everything read so far.
  for (;;) {
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count < 0) {
      close(descriptor);
      return std::nullopt;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  close(descriptor);
  return text;
}

std::string_view trim(std::string_view text) {
  // Leading blanks and tabs go, as do trailing blanks, tabs and newlines; a text of only blanks
  // and tabs gives an empty view.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n");
  return text.substr(first, last - first + 1);
}

// "1234 kB" (or "1234 ns"): the number, and the unit in `unit`.
std::optional<std::uint64_t> numberWithUnit(std::string_view value, std::string_view& unit) {
  value = trim(value);
  std::uint64_t number = 0;
  // from_chars accepts no sign and no leading blank, so the value is trimmed first. "  1234 kB\n"
  // gives 1234 with unit "kB". Text not starting with a digit, or a number too large for 64 bits,
  // gives none.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end == value.data()) return std::nullopt;
  unit = trim(value.substr(static_cast<std::size_t>(end - value.data())));
  return number;
}

// Calls `take(key, value)` for every "key: value" line.
template <class Take>
void forEachField(std::string_view text, Take take) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line needs no trailing newline. A line without a colon is skipped, and a value
    // keeps any further colons.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) take(line.substr(0, colon), line.substr(colon + 1));
  }
}

std::optional<std::uint64_t> kibibytes(std::string_view value) {
  std::string_view unit;
  const auto number = numberWithUnit(value, unit);
  if (!number || unit != "kB") return std::nullopt;
  // The kernel's "kB" counts 1024 bytes, so 1234 kB becomes 1,263,616; any other unit, or none, is
  // rejected.
  return *number * 1024;
}

bool isNumber(const char* text) {
  // An empty name and entries such as "self" or "." are refused, so only numeric process folders
  // remain.
  if (!*text) return false;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

ProcFileSystem::ProcFileSystem(std::string root) : root_(std::move(root)) {}

std::string ProcFileSystem::processPath(ProcessIdentifier process, std::string_view file) const {
  std::string path = root_;
  path += '/';
  path += std::to_string(process);
  path += '/';
  path += file;
  return path;
}

std::vector<ProcessIdentifier> ProcFileSystem::readProcesses() const {
  std::vector<ProcessIdentifier> result;
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(root_.c_str()), closedir);
  if (!directory) return result;
  while (const dirent* entry = readdir(directory.get())) {
    if (!isNumber(entry->d_name)) continue;
    ProcessIdentifier process = 0;
    const char* end = entry->d_name + std::char_traits<char>::length(entry->d_name);
    if (std::from_chars(entry->d_name, end, process).ec == std::errc()) result.push_back(process);
  }
  return result;
}

std::optional<ProcessStat> ProcFileSystem::parseStat(std::string_view text) {
  // "PID (comm) state ppid ...": comm may hold blanks and parentheses, so it
  // runs to the last ')'.
  const auto open = text.find('(');
  // Taking the last ')' keeps a name such as "a) b" whole.
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.name = std::string(text.substr(open + 1, close - open - 1));
  std::string_view rest = text.substr(close + 1);
  // Fields counted from 1 (the pid): 3 state, 4 ppid, 14 utime, 15 stime.
  int index = 2;
  int found = 0;
  // The first token after ')' raises index to 3, the state field. The loop ends after field 15 or
  // when the text runs out.
  while (index < 15) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest = rest.substr(start);
    const auto length = std::min(rest.find_first_of(" \n"), rest.size());
    const std::string_view field = rest.substr(0, length);
    rest = rest.substr(length);
    ++index;
    const char* first = field.data();
    const char* last = field.data() + field.size();
    if (index == 4) found += std::from_chars(first, last, stat.parent).ec == std::errc();
    if (index == 14) found += std::from_chars(first, last, stat.userTicks).ec == std::errc();
    if (index == 15) found += std::from_chars(first, last, stat.systemTicks).ec == std::errc();
  }
  // Parent, user ticks and system ticks must all parse; a line cut off before field 15 gives none.
  if (found != 3) return std::nullopt;
  return stat;
}

std::optional<ProcessStat> ProcFileSystem::readStat(ProcessIdentifier process) const {
  const auto text = readText(processPath(process, "stat"));
  if (!text) return std::nullopt;
  return parseStat(*text);
}

std::optional<std::uint64_t> ProcFileSystem::readMemoryFootprint(ProcessIdentifier process) const {
  const auto text = readText(processPath(process, "status"));
  if (!text) return std::nullopt;
  std::optional<std::uint64_t> anonymous;
  std::uint64_t shared = 0;
  std::uint64_t swapped = 0;
  // Kernel threads and zombies have no memory lines at all.
  forEachField(*text, [&](std::string_view key, std::string_view value) {
    if (key == "RssAnon") anonymous = kibibytes(value);
    if (key == "RssShmem") shared = kibibytes(value).value_or(0);
    if (key == "VmSwap") swapped = kibibytes(value).value_or(0);
  });
  // Only RssAnon is required, and missing shared or swap lines count as zero. Example: RssAnon
  // 1000 kB, RssShmem 200 kB and no VmSwap give 1,228,800 bytes.
  if (!anonymous) return std::nullopt;
  return *anonymous + shared + swapped;
}

std::optional<ProportionalMemory> ProcFileSystem::readProportionalMemory(ProcessIdentifier process) const {
  const auto text = readText(processPath(process, "smaps_rollup"));
  if (!text) return std::nullopt;
  ProportionalMemory memory;
  bool found = false;
  forEachField(*text, [&](std::string_view key, std::string_view value) {
    const auto bytes = kibibytes(value);
    // Lines whose value is not a kB figure are ignored before the key is even compared.
    if (!bytes) return;
    if (key == "Pss") memory.pss = *bytes, found = true;
    if (key == "Pss_Anon") memory.pssAnon = *bytes;
    if (key == "Pss_File") memory.pssFile = *bytes;
    if (key == "Pss_Shmem") memory.pssShmem = *bytes;
    if (key == "SwapPss") memory.swapPss = *bytes;
  });
  // Only Pss decides success; the other parts stay zero when their lines are absent.
  if (!found) return std::nullopt;
  return memory;
}

std::optional<DrmClientUsage> ProcFileSystem::parseDrmFdinfo(std::string_view text) {
  constexpr std::string_view enginePrefix = "drm-engine-";
  constexpr std::string_view capacityPrefix = "drm-engine-capacity-";
  DrmClientUsage client;
  bool identified = false;
  forEachField(text, [&](std::string_view key, std::string_view value) {
    if (key == "drm-driver") client.driver = std::string(trim(value));
    if (key == "drm-pdev") client.device = std::string(trim(value));
    if (key == "drm-client-id") {
      std::string_view unit;
      const auto number = numberWithUnit(value, unit);
      // The identifier must be a bare number; a value with a unit leaves the client unidentified.
      if (number && unit.empty()) client.clientIdentifier = *number, identified = true;
    }
    // Engine busy time; the capacity lines (how many engines of a class) carry no unit.
    if (key.substr(0, enginePrefix.size()) == enginePrefix && key.substr(0, capacityPrefix.size()) != capacityPrefix &&
        key.size() > enginePrefix.size()) {
      std::string_view unit;
      const auto number = numberWithUnit(value, unit);
      // Example: "drm-engine-render: 12345 ns" stores 12345 under "render". The length check keeps
      // a bare "drm-engine-" key out, and values in any unit other than ns are dropped.
      if (number && unit == "ns") client.engineNanoseconds[std::string(key.substr(enginePrefix.size()))] = *number;
    }
  });
  // Driver and device stay empty when their lines are absent; readDrmClients supplies a device
  // name in that case.
  if (!identified) return std::nullopt;
  return client;
}

std::optional<std::vector<DrmClientUsage>> ProcFileSystem::readDrmClients(ProcessIdentifier process) const {
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(processPath(process, "fd").c_str()), closedir);
  // A descriptor folder that cannot be listed gives none, unlike the empty list for a process with
  // no DRM files.
  if (!directory) return std::nullopt;
  std::vector<DrmClientUsage> clients;
  while (const dirent* entry = readdir(directory.get())) {
    if (!isNumber(entry->d_name)) continue;
    struct stat file {};
    // Follows the link to the open file itself, whatever mount namespace it lives in.
    if (fstatat(dirfd(directory.get()), entry->d_name, &file, 0) != 0) continue;
    // Only character devices with the DRM major pass; the fdinfo of any other descriptor is never
    // read.
    if (!S_ISCHR(file.st_mode) || major(file.st_rdev) != drmMajor) continue;
    const auto text = readText(processPath(process, "fdinfo/") + entry->d_name);
    if (!text) continue;
    auto client = parseDrmFdinfo(*text);
    if (!client) continue;
    // Without a drm-pdev line the device is named by its node numbers, for example "226:128", so
    // clients on one node still group together.
    if (client->device.empty()) client->device = std::to_string(major(file.st_rdev)) + ":" + std::to_string(minor(file.st_rdev));
    clients.push_back(std::move(*client));
  }
  return clients;
}

}  // namespace orvelle
