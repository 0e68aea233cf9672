#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace BinkKit {

// LSB-first bit writer, the mirror of the decoder's reader: bit p is bit p mod 8 of byte p / 8,
// and the first bit of an n-bit value is its least significant one.
class BitWriter {
 public:
  void put(int n, uint32_t value);
  void putBit(bool b) { put(1, b ? 1 : 0); }
  void align32();
  void append(const BitWriter& other);

  size_t bitCount() const { return bits; }
  const std::vector<uint8_t>& bytes() const { return data; }

 private:
  std::vector<uint8_t> data;
  size_t bits = 0;
};

}  // namespace BinkKit
