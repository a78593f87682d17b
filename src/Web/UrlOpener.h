#pragma once

#include <string>

namespace orvelle {

// Hands an address to the user's default browser (or whatever handles its scheme).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open(const std::string& address) = 0;
};

}  // namespace orvelle
