#pragma once

#include <gio/gio.h>

#include <memory>

#include "Displays/DesktopHandlerExemption.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// nemo-desktop's GSettings key org.nemo.desktop ignored-desktop-handlers: it
// steps aside for the lowest desktop window unless some name on this list is
// part of that window's class name (in any case).
class NemoDesktopHandlerList final : public DesktopHandlerList {
 public:
  // None when nemo's schema is not installed or lacks the key.
  static std::unique_ptr<NemoDesktopHandlerList> create();

  [[nodiscard]] std::string description() const override;
  [[nodiscard]] std::optional<std::vector<std::string>> read() const override;
  bool write(const std::vector<std::string>& names) override;
  [[nodiscard]] bool covers(const std::string& name, const std::string& ourName) const override;

 private:
  explicit NemoDesktopHandlerList(GObjectPtr<GSettings> settings);

  GObjectPtr<GSettings> settings_;
};

// Nemo told to leave our desktop windows alone, by our windows' class name;
// none where nemo is not installed.
std::unique_ptr<DesktopHandlerExemption> makeNemoExemption(UserDefaults& defaults);

// Whether nemo-desktop holds its name (org.NemoDesktop) on the session bus;
// false when the bus cannot be asked within a second.
bool nemoDesktopOnSessionBus();

}  // namespace orvelle
