#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Log.h"
#include "Preferences/UserDefaults.h"

namespace orvelle {

// A desktop program's list of other programs whose desktop windows it takes
// no notice of (nemo's ignored-desktop-handlers): without our name there it
// takes the wallpaper for another desktop and draws none of its own.
class DesktopHandlerList {
 public:
  virtual ~DesktopHandlerList() = default;
  // "org.nemo.desktop ignored-desktop-handlers", for the log.
  [[nodiscard]] virtual std::string description() const = 0;
  // The names; none when the list cannot be read.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> read() const = 0;
  // Replaces the names; false when it could not be written.
  virtual bool write(const std::vector<std::string>& names) = 0;
  // Whether a name on the list covers a window of ours (nemo: any part of its
  // class name, in any case).
  [[nodiscard]] virtual bool covers(const std::string& name, const std::string& ourName) const = 0;
};

// Puts our name on the list while our windows are desktop windows, and takes
// it out again when Orvelle quits. What it added is written to the defaults
// database before the list changes, so a run that never quit (killed) is
// tidied up by the next start or quit. Names the person put there are never
// dropped, nor the list replaced by an old copy: only our name goes.
class DesktopHandlerExemption {
 public:
  DesktopHandlerExemption(std::unique_ptr<DesktopHandlerList> list, UserDefaults& defaults, std::string ourName);

  // Our windows are desktop windows: the list names us from now on.
  void addOurName();
  // Takes out what this run, or one that never quit, added.
  void removeOurName();

 private:
  [[nodiscard]] std::vector<std::string> recordedNames() const;
  void record(const std::vector<std::string>& names);

  std::unique_ptr<DesktopHandlerList> list_;
  UserDefaults& defaults_;
  std::string ourName_;
  Logger log_{LogCategory::desktopwindows};
};

// Where the names we added are kept, as a JSON array of strings.
inline constexpr std::string_view addedDesktopHandlersDefaultsKey = "tech.brackwell.orvelle.addedDesktopHandlers";

}  // namespace orvelle
