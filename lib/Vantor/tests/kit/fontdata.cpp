/*
 * Makes font bytes for tests, most of them by damaging a fresh copy of the embedded face; a
 * position outside the face leaves the copy unchanged.
 */
#include "fontdata.h"

#include <Vantor/ui/appfonts.h>

#include <cstring>
#include <random>

namespace vantor_kit {

Bytes embeddedFace() {
  const auto* p = reinterpret_cast<const std::uint8_t*>(AppFonts::Roboto_Regular_ttf.data);
  return Bytes(p, p + AppFonts::Roboto_Regular_ttf.len);
}

Bytes truncatedFace(std::size_t n) {
  Bytes b = embeddedFace();
  if (n < b.size()) b.resize(n);
  return b;
}

Bytes bitFlippedFace(std::size_t at, unsigned bit) {
  Bytes b = embeddedFace();
  if (at < b.size()) b[at] ^= std::uint8_t(1u << (bit & 7));
  return b;
}

Bytes patchedFace(std::size_t at, std::uint32_t value) {
  Bytes b = embeddedFace();
  // All four bytes must fit or none is written; 0x00010203 is stored as 0, 1, 2, 3.
  if (at + 4 <= b.size()) {
    b[at]     = std::uint8_t(value >> 24);
    b[at + 1] = std::uint8_t(value >> 16);
    b[at + 2] = std::uint8_t(value >> 8);
    b[at + 3] = std::uint8_t(value);
  }
  return b;
}

std::size_t tableRecordOffset(const Bytes& face, const char* tag) {
  if (face.size() < 12) return 0;
  // The table count is the big-endian 16-bit number at byte 4. Records of 16 bytes follow the
  // 12-byte header, so the third starts at 44. The size check ends the search at the last whole
  // record, however large the count claims to be.
  const std::size_t count = std::size_t(face[4]) << 8 | face[5];
  for (std::size_t i = 0; i < count && 12 + 16 * i + 16 <= face.size(); ++i)
    if (std::memcmp(face.data() + 12 + 16 * i, tag, 4) == 0) return 12 + 16 * i;
  return 0;
}

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& v : b) v = std::uint8_t(gen());
  return b;
}

}  // namespace vantor_kit
