/*
 * Maps entries of XDG_CURRENT_DESKTOP to picture backends and gives each backend a name for logs.
 * Choosing walks the lowercased, colon-separated list and stops at the first entry it knows,
 * asking `answers` once. A refusal ends the search with none; later entries are not tried.
 */
#include "SystemWallpaper/DesktopPictureBackend.h"

#include <algorithm>
#include <string>

namespace orvelle {

namespace {

std::string lowered(std::string_view text) {
  std::string result(text);
  // Lowers only ASCII capitals and leaves other bytes as they are.
  for (char& c : result) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return result;
}

DesktopPictureBackend backendForEntry(const std::string& entry) {
  if (entry == "gnome" || entry == "ubuntu" || entry == "budgie" || entry == "unity" || entry == "pantheon" ||
      entry == "gnome-flashback" || entry == "gnome-classic") {
    return DesktopPictureBackend::gnome;
  }
  if (entry == "x-cinnamon" || entry == "cinnamon") return DesktopPictureBackend::cinnamon;
  if (entry == "mate") return DesktopPictureBackend::mate;
  if (entry == "kde") return DesktopPictureBackend::plasma;
  if (entry == "xfce") return DesktopPictureBackend::xfce;
  if (entry == "sway") return DesktopPictureBackend::sway;
  if (entry == "lxde") return DesktopPictureBackend::lxde;
  if (entry == "lxqt") return DesktopPictureBackend::lxqt;
  // An unknown entry gives none, so the scan moves to the next entry.
  return DesktopPictureBackend::none;
}

}  // namespace

std::string_view desktopPictureBackendName(DesktopPictureBackend backend) {
  switch (backend) {
    case DesktopPictureBackend::none: return "none";
    case DesktopPictureBackend::gnome: return "GNOME";
    case DesktopPictureBackend::cinnamon: return "Cinnamon";
    case DesktopPictureBackend::mate: return "MATE";
    case DesktopPictureBackend::plasma: return "Plasma";
    case DesktopPictureBackend::xfce: return "Xfce";
    case DesktopPictureBackend::sway: return "sway";
    case DesktopPictureBackend::lxde: return "LXDE";
    case DesktopPictureBackend::lxqt: return "LXQt";
  }
  // Reached only for a value outside the enumerators.
  return "none";
}

DesktopPictureBackend chooseDesktopPictureBackend(std::string_view currentDesktop,
                                                  const std::function<bool(DesktopPictureBackend)>& answers) {
  const std::string entries = lowered(currentDesktop);
  std::size_t start = 0;
  // Using <= lets the last entry be read. Example: "ubuntu:GNOME" reads "ubuntu" first and returns
  // gnome. An empty text reads one empty entry, then start becomes 1 and the loop ends.
  while (start <= entries.size()) {
    // npos is clamped to the text's end, so the last entry runs to the end.
    const std::size_t end = std::min(entries.find(':', start), entries.size());
    const auto backend = backendForEntry(entries.substr(start, end - start));
    // Only the first known entry is offered to `answers`.
    if (backend != DesktopPictureBackend::none) return answers(backend) ? backend : DesktopPictureBackend::none;
    start = end + 1;
  }
  return DesktopPictureBackend::none;
}

}  // namespace orvelle
