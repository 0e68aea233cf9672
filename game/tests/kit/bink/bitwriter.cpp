/*
 * Grows the buffer by a zero byte at each multiple of eight bits; append copies single bits
 * because the target may stand mid-byte.
 */
#include "bitwriter.h"

namespace BinkKit {

void BitWriter::put(int n, uint32_t value) {
  for (int i = 0; i < n; ++i, ++bits) {
    if (bits % 8 == 0) data.push_back(0);
    if ((value >> i) & 1) data.back() |= uint8_t(1u << (bits % 8));
  }
}

void BitWriter::align32() {
  while (bits % 32 != 0) put(1, 0);
}

void BitWriter::append(const BitWriter& other) {
  for (size_t i = 0; i < other.bits; ++i) put(1, (other.data[i / 8] >> (i % 8)) & 1);
}

}  // namespace BinkKit
