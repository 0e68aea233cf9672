/*
 * Builds a DDS file in memory, zero-filled except for the fields set here, with the level data
 * from byte 128 on.
 */
#include "ddswriter.h"

#include <cstring>

namespace Vantor::Kit {

namespace {

// Low byte first: 0x0204 becomes 04 02 00 00. The caller must have sized out to at least at + 4.
void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> DdsFile::bytes() const {
  std::vector<uint8_t> out(128 + levels.size(), 0);
  std::memcpy(out.data(), "DDS ", 4);
  putU32(out, 4, 124);  // header size
  putU32(out, 4 + 8, height);
  putU32(out, 4 + 12, width);
  putU32(out, 4 + 24, mipCount);
  putU32(out, 4 + 72, 32);   // pixel-format record size
  putU32(out, 4 + 76, 0x4);  // "has FourCC"
  std::memcpy(out.data() + 4 + 80, fourCC.data(), fourCC.size() < 4 ? fourCC.size() : 4);
  if (!levels.empty()) std::memcpy(out.data() + 128, levels.data(), levels.size());
  return out;
}

}  // namespace Vantor::Kit
