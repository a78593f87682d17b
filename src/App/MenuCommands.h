#pragma once

namespace orvelle {

// What the menu opens or ends beyond the core: the toolkit's windows and the
// application itself.
class MenuCommands {
 public:
  virtual ~MenuCommands() = default;

  virtual void showAboutPanel() = 0;
  virtual void showSettings() = 0;
  virtual void quit() = 0;
};

}  // namespace orvelle
