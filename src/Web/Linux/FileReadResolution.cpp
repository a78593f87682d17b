#include "Web/Linux/FileReadResolution.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

namespace orvelle {

namespace {

std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool exists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

}  // namespace

FileReadResolution resolveFileRead(const FileReadScope& scope, const std::string& path) {
  // The viewer's file is the one the person chose, wherever it is.
  if (scope.mediaFile() && path == *scope.mediaFile()) return FileReadResolution::inside;
  auto realFolder = realPath(scope.folder());
  if (!realFolder) return FileReadResolution::unseen;
  if (!realFolder->ends_with('/')) realFolder->push_back('/');
  const std::string& folder = scope.folder();
  if (!path.starts_with(folder)) return FileReadResolution::outside;
  // Each part below the folder in turn, so a linked folder on the way is
  // caught as well as a linked file at the end.
  for (std::size_t end = folder.size(); end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    const std::string part = path.substr(0, end);
    const auto real = realPath(part);
    if (!real) return exists(part) ? FileReadResolution::outside : FileReadResolution::inside;
    if (!(*real + "/").starts_with(*realFolder)) return FileReadResolution::outside;
  }
  return FileReadResolution::inside;
}

bool programAllowsFileRead(const std::string& documentAddress, const std::string& address, const std::string& mediaViewerPath) {
  const auto scope = FileReadScope::forDocument(documentAddress, mediaViewerPath);
  if (!scope || !scope->allowsAddress(address)) return false;
  const auto path = filePathOfAddress(address);
  return path && resolveFileRead(*scope, *path) == FileReadResolution::inside;
}

}  // namespace orvelle
