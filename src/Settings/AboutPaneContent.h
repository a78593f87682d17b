#pragma once

#include <optional>
#include <string>

namespace orvelle {

// The About pane's fixed texts and its version line.
namespace about {
inline constexpr const char* applicationName = "Orvelle";
inline constexpr const char* familyLine = "Part of the Kestrin Suite by Brackwell Technologies Limited.";
inline constexpr const char* updatesHeader = "Updates";
inline constexpr const char* updatesFooter =
    "Orvelle checks for a new version once a day and asks before installing it. Every update is signed by Brackwell Technologies.";
inline constexpr const char* automaticChecksTitle = "Automatically check for updates";
inline constexpr const char* checkNowTitle = "Check for Updates Now";
inline constexpr const char* moreHeader = "More";
}  // namespace about

// "Version <short> (<build>)"; a missing or empty value shows as "?".
std::string aboutVersionLine(const std::optional<std::string>& shortVersion, const std::optional<std::string>& buildNumber);

// The version line of this build.
std::string aboutVersionLine();

}  // namespace orvelle
