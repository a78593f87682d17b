/*
 * Turns package version strings and semicolon-separated package identifiers into the parts the
 * update windows show and the updater compares.
 */
#include "Services/AvailableUpdate.h"

namespace orvelle {

std::string displayVersion(const std::string& packageVersion) {
  const auto dash = packageVersion.rfind('-');
  // Only a dash with text on both sides splits, and it is the last dash: "1.4-" and "-212" come
  // back unchanged, while "1.4-2-212" becomes "1.4-2 (212)".
  if (dash == std::string::npos || dash == 0 || dash + 1 == packageVersion.size()) return packageVersion;
  return packageVersion.substr(0, dash) + " (" + packageVersion.substr(dash + 1) + ")";
}

namespace {
std::string field(const std::string& packageId, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const auto separator = packageId.find(';', start);
    if (separator == std::string::npos) return {};
    start = separator + 1;
  }
  // When no ';' follows, find gives npos and substr takes the rest; asking "orvelle" for field 1
  // returns empty at the loop instead.
  return packageId.substr(start, packageId.find(';', start) - start);
}
}  // namespace

std::string packageIdVersion(const std::string& packageId) { return field(packageId, 1); }
std::string packageIdName(const std::string& packageId) { return field(packageId, 0); }

}  // namespace orvelle
