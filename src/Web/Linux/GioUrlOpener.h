#pragma once

#include "Web/UrlOpener.h"

namespace orvelle {

// Opens addresses with the desktop's default handler (portal-aware).
class GioUrlOpener final : public UrlOpener {
 public:
  void open(const std::string& address) override;
};

}  // namespace orvelle
