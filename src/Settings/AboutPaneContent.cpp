/*
 * Builds the About pane's version line by filling a translated format with this build's short
 * version and build number.
 */
#include "Settings/AboutPaneContent.h"

#include "BuildConfiguration.h"
#include "Foundation/Translation.h"

namespace orvelle {

namespace {
std::string shown(const std::optional<std::string>& value) { return value && !value->empty() ? *value : "?"; }
}  // namespace

std::string aboutVersionLine(const std::optional<std::string>& shortVersion, const std::optional<std::string>& buildNumber) {
  return withValues(_("Version %s (%s)"), {shown(shortVersion), shown(buildNumber)});
}

std::string aboutVersionLine() { return aboutVersionLine(std::string(build::shortVersion), std::string(build::buildNumber)); }

}  // namespace orvelle
