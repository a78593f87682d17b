#pragma once

#include <cstdint>
#include <vector>

namespace orvelle {

// A still frame as the core passes it around: an encoded PNG and its size in pixels.
struct StillImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> png;

  [[nodiscard]] bool isEmpty() const { return png.empty(); }
  bool operator==(const StillImage&) const = default;
};

}  // namespace orvelle
