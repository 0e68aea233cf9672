/*
 * Loads block-compressed DDS textures with their mip chain and declines to write any. The format
 * test only peeks at the magic, so load starts at the first byte and reads the whole header
 * itself. Every size is checked against the stream before the buffer is allocated, and the outputs
 * are set only on success.
 */
#include "pixmapcodecdds.h"

#include <Vantor/formats/texturesize.h>
#include <Vantor/io/idevice.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace Vantor {

namespace {

constexpr size_t headSize = 128;  // "DDS " and the 124-byte header

// Assembles a little-endian value byte by byte, whatever the host order or alignment: 00 01 00 00
// gives 256.
uint32_t readU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

bool PixmapCodecDDS::testFormat(const Context& ctx) const {
  char magic[4] = {};
  return ctx.peek(magic, 4) == 4 && std::memcmp(magic, "DDS ", 4) == 0;
}

uint8_t* PixmapCodecDDS::load(Context& ctx, uint32_t& w, uint32_t& h, TextureFormat& frm, uint32_t& mipCnt,
                              size_t& dataSz, uint32_t& bpp) const {
  IDevice& in = ctx.device;
  uint8_t head[headSize];
  if (in.read(head, headSize) != headSize) return nullptr;
  const uint8_t* header = head + 4;
  const uint32_t height = readU32(header + 8);
  const uint32_t width  = readU32(header + 12);
  uint32_t mips         = readU32(header + 24);
  // A count of 0 still means the base level is there.
  if (mips == 0) mips = 1;

  TextureFormat format;
  if (std::memcmp(header + 80, "DXT1", 4) == 0)
    format = TextureFormat::DXT1;
  else if (std::memcmp(header + 80, "DXT3", 4) == 0)
    format = TextureFormat::DXT3;
  else if (std::memcmp(header + 80, "DXT5", 4) == 0)
    format = TextureFormat::DXT5;
  else
    return nullptr;

  // Refuse what the file cannot hold before allocating: an image without pixels, more levels
  // than halving can make, or levels that add up to more than the stream has left.
  if (width == 0 || height == 0) return nullptr;
  // Halving 256x64 down to 1x1 gives bit_width(256) = 9 levels.
  const uint32_t maxMips = uint32_t(std::bit_width(std::max(width, height)));
  if (mips > maxMips) return nullptr;
  uint64_t total = 0;
  if (!Detail::mipChainByteSize(format, width, height, mips, total)) return nullptr;
  // Testing the size first keeps the unsigned subtraction from wrapping.
  if (in.size() < headSize || total > in.size() - headSize) return nullptr;

  auto* data = static_cast<uint8_t*>(std::malloc(size_t(total)));
  if (data == nullptr) return nullptr;
  if (in.read(data, size_t(total)) != total) {
    std::free(data);
    return nullptr;
  }
  // From here the caller owns the malloc'd block.
  w      = width;
  h      = height;
  frm    = format;
  mipCnt = mips;
  dataSz = size_t(total);
  // Pixels are packed in blocks, so no whole byte count per pixel exists.
  bpp    = 0;
  return data;
}

bool PixmapCodecDDS::save(ODevice&, const char*, const uint8_t*, size_t, uint32_t, uint32_t,
                          TextureFormat) const {
  return false;
}

}  // namespace Vantor
