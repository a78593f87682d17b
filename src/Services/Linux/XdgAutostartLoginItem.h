#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Log.h"
#include "Services/LoginItemService.h"

namespace orvelle {

// Orvelle's login item as an XDG autostart entry, tech.brackwell.Orvelle.desktop,
// with the autostart rules a session follows: the person's entry in
// <config>/autostart overrides one of the same name in a system folder
// (<system config>/autostart, the first found wins), and an entry that is
// hidden (Hidden=true, X-GNOME-Autostart-enabled=false), limited to other
// desktops (OnlyShowIn, NotShowIn) or whose program cannot be found (TryExec,
// Exec) starts nothing. The status is what that entry will do.
//
// Registering writes the person's entry (atomically) naming the program that
// runs now, as installed, with TryExec; a program no session could start is
// refused before anything is written. Unregistering removes the person's
// entry, or, where a system entry would still start Orvelle, writes a hidden
// one over it. An entry of the person's own that Orvelle did not write is
// never lost: a copy is kept beside it (<entry>.saved, then .saved-2, ...,
// which sessions ignore) before it is replaced or removed, and the log says
// where; when no copy can be made, nothing is changed and the failure says so.
class XdgAutostartLoginItem final : public LoginItemService {
 public:
  // `configFolder`: $XDG_CONFIG_HOME. `systemConfigFolders`: $XDG_CONFIG_DIRS,
  // most important first. `program`: the command that starts Orvelle (an
  // absolute path). `currentDesktops`: $XDG_CURRENT_DESKTOP split at ':'.
  XdgAutostartLoginItem(std::string configFolder, std::vector<std::string> systemConfigFolders, std::string program,
                        std::vector<std::string> currentDesktops);
  // The person's and the system's config folders, the running program and the running desktop.
  XdgAutostartLoginItem();

  std::optional<std::string> registerItem() override;
  std::optional<std::string> unregisterItem() override;
  [[nodiscard]] LoginItemStatus readStatus() const override;

  // The person's entry.
  [[nodiscard]] std::string entryPath() const;
  // The entry's text as registering writes it.
  [[nodiscard]] std::string entryText() const;

  // The program of this process as installed ("/proc/self/exe", also after
  // the file was replaced by an upgrade).
  static std::string runningProgram();

 private:
  [[nodiscard]] std::optional<std::string> systemEntryPath() const;
  [[nodiscard]] LoginItemStatus statusOf(const std::string& path) const;
  std::optional<std::string> keepPersonsOwnEntry();
  std::optional<std::string> writeEntry(const std::string& text);
  [[nodiscard]] std::string hiddenEntryText() const;

  std::string configFolder_;
  std::vector<std::string> systemConfigFolders_;
  std::string program_;
  std::vector<std::string> currentDesktops_;
  Logger log_{LogCategory::preferences};
};

}  // namespace orvelle
