#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Services/LoginItemService.h"

namespace orvelle {

// Orvelle's login item as an XDG autostart entry: the file
// <config>/autostart/tech.brackwell.Orvelle.desktop. Registering writes it
// (atomically), unregistering removes it. Desktops let people turn an entry off
// in their own settings (Hidden=true, X-GNOME-Autostart-enabled=false) or limit
// it to some desktops (OnlyShowIn, NotShowIn); the status honours all of them.
class XdgAutostartLoginItem final : public LoginItemService {
 public:
  // `configFolder`: $XDG_CONFIG_HOME. `program`: the command that starts
  // Orvelle. `currentDesktops`: $XDG_CURRENT_DESKTOP split at ':'.
  XdgAutostartLoginItem(std::string configFolder, std::string program, std::vector<std::string> currentDesktops);
  // The person's config folder, the installed program and the running desktop.
  XdgAutostartLoginItem();

  std::optional<std::string> registerItem() override;
  std::optional<std::string> unregisterItem() override;
  [[nodiscard]] LoginItemStatus readStatus() const override;

  [[nodiscard]] std::string entryPath() const;
  // The entry's text as registering writes it.
  [[nodiscard]] std::string entryText() const;

 private:
  std::string configFolder_;
  std::string program_;
  std::vector<std::string> currentDesktops_;
};

}  // namespace orvelle
