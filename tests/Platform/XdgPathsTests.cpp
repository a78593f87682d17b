/*
 * Checks the xdg path helpers against one fixed set of environment variables. Each helper is
 * called inside the table's initializers, so the variables are set first. Each result is paired
 * with its expected path, and the list of system config folders is checked separately.
 */
#include "Platform/XdgPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Foundation/ApplicationIdentifier.h"

namespace orvelle {
namespace {

// GLib reads the variables once per process, so this executable sets them
// before its first look and holds one table of expectations.
TEST(XdgPathsTests, FoldersFollowTheVariablesAndFallBackUnderHome) {
  setenv("HOME", "/home/person", 1);
  setenv("XDG_CONFIG_HOME", "/custom/config", 1);
  // XDG_DATA_HOME is removed so the data folder falls back under HOME. The config and cache
  // variables are set, so their own values win over that fallback.
  unsetenv("XDG_DATA_HOME");
  setenv("XDG_CACHE_HOME", "/custom/cache", 1);
  // Two folders separated by a colon, expected back as two paths in this order.
  setenv("XDG_CONFIG_DIRS", "/etc/first:/etc/second", 1);
  // Held as a std::string so the expected paths can be formed with +, as in "/custom/config/" +
  // id.
  const std::string id = applicationIdentifier;

  const struct {
    const char* name;
    std::filesystem::path actual;
    std::filesystem::path expected;
  } cases[] = {
      {"home", xdg::homeDirectory(), "/home/person"},
      {"config home from its variable", xdg::configHome(), "/custom/config"},
      {"data home falls back under home", xdg::dataHome(), "/home/person/.local/share"},
      {"cache home from its variable", xdg::cacheHome(), "/custom/cache"},
      {"application config", xdg::applicationConfigDirectory(), "/custom/config/" + id},
      {"application data", xdg::applicationDataDirectory(), "/home/person/.local/share/" + id},
      {"application cache", xdg::applicationCacheDirectory(), "/custom/cache/" + id},
      {"autostart", xdg::autostartDirectory(), "/custom/config/autostart"},
      {"autostart of another config folder", xdg::autostartDirectory("/elsewhere"), "/elsewhere/autostart"},
  };
  // All nine comparisons share this line, so c.name labels whichever one fails.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  EXPECT_EQ(xdg::systemConfigDirectories(), (std::vector<std::filesystem::path>{"/etc/first", "/etc/second"}));
}

}  // namespace
}  // namespace orvelle
