#pragma once

#include <string>
#include <vector>

#include "Web/UrlOpener.h"

namespace orvelle::testing {

// Stands in for the browser: keeps every address it was asked to open.
class RecordingUrlOpener final : public UrlOpener {
 public:
  void open(const std::string& address) override { opened.push_back(address); }
  std::vector<std::string> opened;
};

}  // namespace orvelle::testing
