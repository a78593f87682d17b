#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvelle {

// SHA-1 (FIPS 180-4). Used only to derive name-based UUIDs, where it is what
// RFC 4122 prescribes; never for anything that needs collision resistance.
class Sha1 {
 public:
  using Digest = std::array<std::uint8_t, 20>;

  void update(const void* data, std::size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  // Finishes the hash; the object must not be updated afterwards.
  Digest finish();

  static Digest of(std::string_view text) {
    Sha1 hash;
    hash.update(text);
    return hash.finish();
  }

 private:
  void processBlock(const std::uint8_t* block);

  std::array<std::uint32_t, 5> state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace orvelle
