#pragma once

#include <string>

namespace orvelle {

// A newer version of Orvelle's own package, as the package system offers it.
struct AvailableUpdate {
  // The package system's identifier of the new package ("orvelle;1.0.0-2;amd64;brackwell").
  std::string packageId;
  // Package versions: "<short version>-<build number>".
  std::string installedVersion;
  std::string newVersion;

  bool operator==(const AvailableUpdate&) const = default;
};

// A package version as the About pane writes it: "1.4-212" -> "1.4 (212)";
// a version without a build number stays as it is.
std::string displayVersion(const std::string& packageVersion);

// The version field of a package identifier "name;version;arch;data"; empty
// when the identifier has no version field.
std::string packageIdVersion(const std::string& packageId);
// The name field of a package identifier.
std::string packageIdName(const std::string& packageId);

}  // namespace orvelle
