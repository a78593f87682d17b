/*
 * Computes a SHA-1 digest in pieces. update copies bytes into a 64-byte buffer and compresses each
 * full block into the five-word state. finish pads the message, appends its length in bits, and
 * reads the state out most significant byte first.
 */
#include "Foundation/Sha1.h"

#include <algorithm>
#include <cstring>

namespace orvelle {

namespace {

// Here bits is 1, 5 or 30, never 0 or 32, so neither shift covers the whole word.
std::uint32_t rotateLeft(std::uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

void Sha1::processBlock(const std::uint8_t* block) {
  std::uint32_t words[80];
  // The first 16 words are the block read big-endian, four bytes to a word.
  for (int i = 0; i < 16; ++i) {
    words[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
  }
  // The other 64 words are each built from four earlier words.
  for (int i = 16; i < 80; ++i) words[i] = rotateLeft(words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16], 1);
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  // There are 80 rounds in four groups of 20, and each group has its own mixing function and
  // constant.
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d), k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d, k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d, k = 0xCA62C1D6u;
    }
    const std::uint32_t temp = rotateLeft(a, 5) + f + e + k + words[i];
    e = d;
    d = c;
    c = rotateLeft(b, 30);
    b = a;
    a = temp;
  }
  // Adding the round result to the running state is what chains one block to the next.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void Sha1::update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  length_ += size;
  while (size > 0) {
    // At most one buffer's worth is copied at a time. For example, with 60 bytes buffered and 10
    // arriving, 4 bytes fill the block, the block is processed, and the last 6 stay buffered.
    const std::size_t take = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes, take);
    buffered_ += take;
    bytes += take;
    size -= take;
    if (buffered_ == buffer_.size()) {
      processBlock(buffer_.data());
      buffered_ = 0;
    }
  }
}

Sha1::Digest Sha1::finish() {
  // The length is read before padding, because the padding goes through update and would be
  // counted in length_.
  const std::uint64_t bitLength = length_ * 8;
  const std::uint8_t marker = 0x80;
  update(&marker, 1);
  const std::uint8_t zero = 0;
  while (buffered_ != 56) update(&zero, 1);
  std::uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
  update(lengthBytes, 8);
  Digest digest;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
  }
  return digest;
}

}  // namespace orvelle
