#pragma once

#include <optional>
#include <string>

#include "Foundation/TranslationMark.h"

namespace orvelle {

// The About pane's fixed texts and its version line.
namespace about {
inline constexpr const char* applicationName = "Orvelle";
inline constexpr const char* familyLine = N_("Part of the Kestrin Suite by Brackwell Technologies Limited.");
inline constexpr const char* updatesHeader = N_("Updates");
inline constexpr const char* updatesFooter =
    N_("Orvelle checks for a new version once a day and asks before installing it. Every update is signed by Brackwell Technologies.");
inline constexpr const char* automaticChecksTitle = N_("Automatically check for updates");
inline constexpr const char* checkNowTitle = N_("Check for Updates Now");
inline constexpr const char* moreHeader = N_("More");
}  // namespace about

// "Version <short> (<build>)"; a missing or empty value shows as "?".
std::string aboutVersionLine(const std::optional<std::string>& shortVersion, const std::optional<std::string>& buildNumber);

// The version line of this build.
std::string aboutVersionLine();

}  // namespace orvelle
