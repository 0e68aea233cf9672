/*
 * Makes damaged copies of a byte fixture; the vector is taken by value, so the caller's original
 * stays intact.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantor::Kit {

// Broken variants of a good fixture.
inline std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t keep) {
  if (keep < bytes.size()) bytes.resize(keep);
  return bytes;
}

inline std::vector<uint8_t> bitFlipped(std::vector<uint8_t> bytes, size_t at, int bit) {
  // Bits run from 0 to 7: bit 3 toggles 0x08. An index past the end changes nothing.
  if (at < bytes.size()) bytes[at] ^= uint8_t(1u << bit);
  return bytes;
}

}  // namespace Vantor::Kit
