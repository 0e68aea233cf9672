/*
 * Builds texture file bytes for tests, along with the pixel and block data that can fill their
 * levels. The packing and compression functions return byte vectors that can be handed to
 * ZtexWriter::level. The writer's setters only record values, so different setters may be called
 * in any order; the file is put together when build() runs. Both build() and level_offset() take
 * each level from level_bytes(), so offsets agree with the written data.
 */
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/ztex_writer.h>

#include <squish.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace skarda_kit {
namespace {
// Multiplies with saturation: comparing b with max / a beforehand avoids the wrap, and the a != 0
// test avoids a division by zero.
std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

void put_block_colours(ByteWriter& w, std::uint16_t color0, std::uint16_t color1, std::uint32_t indices) {
  w.u16(color0).u16(color1).u32(indices);
}
}  // namespace

std::uint64_t ztex_level_size(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                              std::uint32_t level) {
  std::uint64_t x = width == 0 ? 1 : width;
  std::uint64_t y = height == 0 ? 1 : height;
  // Halving rounds down and stops at 1 per side, so 8 x 2 at level 2 is 2 x 1. The loop ends once
  // both sides are 1, which keeps a huge level number cheap.
  for (std::uint32_t i = 0; i < level && (x > 1 || y > 1); ++i) {
    x = std::max<std::uint64_t>(1, x / 2);
    y = std::max<std::uint64_t>(1, y / 2);
  }
  // Block counts round down, with at least one per side: 6 x 10 gives 1 x 2 blocks, 16 bytes in
  // format 10. compress_dxt rounds up to 2 x 3 blocks, 48 bytes, so the two can differ when a side
  // is not a multiple of 4.
  const std::uint64_t blocks = mul(std::max<std::uint64_t>(1, x / 4), std::max<std::uint64_t>(1, y / 4));
  if (format <= 3) return mul(mul(x, y), 4);
  if (format <= 5) return mul(mul(x, y), 3);
  if (format <= 8) return mul(mul(x, y), 2);
  if (format == 9) return mul(x, y);
  if (format == 10) return mul(blocks, 8);
  if (format <= 14) return mul(blocks, 16);
  return 0;
}

// Each field is masked to its width, so an oversized value loses its high bits instead of spilling
// into its neighbour. Red 31 alone gives 0xF800.
std::uint16_t r5g6b5(unsigned red5, unsigned green6, unsigned blue5) {
  return static_cast<std::uint16_t>((red5 & 0x1F) << 11 | (green6 & 0x3F) << 5 | (blue5 & 0x1F));
}

std::uint16_t a4r4g4b4(unsigned alpha4, unsigned red4, unsigned green4, unsigned blue4) {
  return static_cast<std::uint16_t>((alpha4 & 0xF) << 12 | (red4 & 0xF) << 8 | (green4 & 0xF) << 4 |
                                    (blue4 & 0xF));
}

std::vector<std::byte> u16_pixels(const std::vector<std::uint16_t>& values) {
  ByteWriter w;
  for (auto v : values) w.u16(v);
  return w.take();
}

std::vector<std::byte> pack_pixels(skarda::TextureFormat format, const std::vector<Rgba>& pixels) {
  using F = skarda::TextureFormat;
  ByteWriter w;
  for (const Rgba& p : pixels) {
    switch (format) {
      case F::B8G8R8A8:
        w.u8(p.b).u8(p.g).u8(p.r).u8(p.a);
        break;
      case F::R8G8B8A8:
        w.u8(p.r).u8(p.g).u8(p.b).u8(p.a);
        break;
      case F::A8B8G8R8:
        w.u8(p.a).u8(p.b).u8(p.g).u8(p.r);
        break;
      case F::A8R8G8B8:
        w.u8(p.a).u8(p.r).u8(p.g).u8(p.b);
        break;
      case F::B8G8R8:
        w.u8(p.b).u8(p.g).u8(p.r);
        break;
      case F::R8G8B8:
        w.u8(p.r).u8(p.g).u8(p.b);
        break;
      case F::A4R4G4B4:
        w.u16(a4r4g4b4(p.a >> 4, p.r >> 4, p.g >> 4, p.b >> 4));
        break;
      case F::A1R5G5B5:
        // Alpha keeps only its top bit: 127 becomes 0 and 128 becomes 1. Opaque full red packs to
        // 0xFC00.
        w.u16(static_cast<std::uint16_t>((p.a >> 7) << 15 | (p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3)));
        break;
      case F::R5G6B5:
        w.u16(r5g6b5(p.r >> 3, p.g >> 2, p.b >> 3));
        break;
      default:
        throw std::invalid_argument("pack_pixels: not an uncompressed pixel format");
    }
  }
  return w.take();
}

std::vector<std::byte> compress_dxt(skarda::TextureFormat format, std::uint32_t w, std::uint32_t h,
                                    const std::vector<Rgba>& pixels, bool cluster_fit) {
  int flags = 0;
  if (format == skarda::TextureFormat::DXT1) flags = squish::kDxt1;
  if (format == skarda::TextureFormat::DXT3) flags = squish::kDxt3;
  if (format == skarda::TextureFormat::DXT5) flags = squish::kDxt5;
  // The pixel count must match exactly, because the compressor reads w * h pixels through a bare
  // pointer.
  if (flags == 0 || pixels.size() != std::size_t(w) * h)
    throw std::invalid_argument("compress_dxt: needs DXT1, DXT3 or DXT5 and w * h pixels");
  std::vector<std::byte> out(static_cast<std::size_t>(squish::GetStorageRequirements(int(w), int(h), flags)));
  // The cast relies on Rgba being four bytes in r, g, b, a order, the input layout libsquish
  // expects.
  squish::CompressImage(reinterpret_cast<const squish::u8*>(pixels.data()), int(w), int(h), out.data(),
                        flags | (cluster_fit ? squish::kColourClusterFit : squish::kColourRangeFit));
  return out;
}

std::vector<std::byte> dxt1_block(std::uint16_t color0, std::uint16_t color1, std::uint32_t indices) {
  ByteWriter w;
  put_block_colours(w, color0, color1, indices);
  return w.take();
}

std::vector<std::byte> dxt3_block(std::uint64_t alpha_nibbles, std::uint16_t color0, std::uint16_t color1,
                                  std::uint32_t indices) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(alpha_nibbles)).u32(static_cast<std::uint32_t>(alpha_nibbles >> 32));
  put_block_colours(w, color0, color1, indices);
  return w.take();
}

std::vector<std::byte> dxt5_block(std::uint8_t alpha0, std::uint8_t alpha1, std::uint64_t alpha_indices,
                                  std::uint16_t color0, std::uint16_t color1, std::uint32_t indices) {
  ByteWriter w;
  w.u8(alpha0).u8(alpha1);
  // Only the low 48 bits are stored, lowest byte first; with the two end values they fill the 8
  // bytes ahead of the colour half.
  for (int i = 0; i < 6; ++i) w.u8(static_cast<std::uint8_t>(alpha_indices >> (8 * i)));
  put_block_colours(w, color0, color1, indices);
  return w.take();
}

ZtexWriter::ZtexWriter(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                       std::uint32_t mipmap_count)
    : _m_format(format), _m_width(width), _m_height(height), _m_mipmap_count(mipmap_count) {}

ZtexWriter& ZtexWriter::signature(std::string_view four) {
  _m_signature = std::string(four);
  return *this;
}
ZtexWriter& ZtexWriter::version(std::uint32_t v) {
  _m_version = v;
  return *this;
}
ZtexWriter& ZtexWriter::header_mipmap_count(std::uint32_t count) {
  _m_header_mipmap_count = count;
  return *this;
}
ZtexWriter& ZtexWriter::reference_size(std::uint32_t w, std::uint32_t h) {
  _m_reference_width  = w;
  _m_reference_height = h;
  return *this;
}
ZtexWriter& ZtexWriter::average_color(std::uint32_t argb) {
  _m_average_color = argb;
  return *this;
}
ZtexWriter& ZtexWriter::palette_entry(std::size_t index, std::uint8_t b, std::uint8_t g, std::uint8_t r,
                                      std::uint8_t a) {
  _m_palette.at(index) = {b, g, r, a};
  return *this;
}
// A second call for the same level replaces the first. Levels at or beyond the constructor's
// mipmap count are kept but not written.
ZtexWriter& ZtexWriter::level(std::uint32_t level, std::vector<std::byte> bytes) {
  _m_levels[level] = std::move(bytes);
  return *this;
}
ZtexWriter& ZtexWriter::no_levels() {
  _m_no_levels = true;
  return *this;
}
ZtexWriter& ZtexWriter::truncate(std::size_t size) {
  _m_truncate = size;
  return *this;
}

std::vector<std::byte> ZtexWriter::level_bytes(std::uint32_t level) const {
  if (auto it = _m_levels.find(level); it != _m_levels.end()) return it->second;
  const std::uint64_t size = ztex_level_size(_m_format, _m_width, _m_height, level);
  // Stops sizes above 4 GiB, including the saturated maximum, before the allocation. Explicit
  // bytes have already been returned and skip this test.
  if (size > (std::uint64_t(1) << 32)) throw std::length_error("ZtexWriter: level too large to write");
  std::vector<std::byte> bytes(size);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(level_fill(level, i));
  return bytes;
}

// Levels with a higher number lie ahead in the file: with three levels, level 0 starts after
// levels 2 and 1. Lengths come from the real level bytes, so explicit levels of unusual length are
// counted correctly. no_levels() and truncate() are not considered.
std::size_t ZtexWriter::level_offset(std::uint32_t level) const {
  std::size_t offset = header_size + (_m_format == 9 ? palette_size : 0);
  for (std::uint32_t l = _m_mipmap_count; l-- > level + 1;) offset += level_bytes(l).size();
  return offset;
}

std::vector<std::byte> ZtexWriter::build() const {
  ByteWriter w;
  // The signature and eight 32-bit fields make 36 bytes, which header_size must equal for
  // level_offset() to hold.
  w.fixed(_m_signature, 4, '\0');
  w.u32(_m_version).u32(_m_format).u32(_m_width).u32(_m_height);
  w.u32(_m_header_mipmap_count.value_or(_m_mipmap_count));
  w.u32(_m_reference_width).u32(_m_reference_height).u32(_m_average_color);
  if (_m_format == 9)
    for (const auto& entry : _m_palette) w.bytes(entry.data(), entry.size());
  if (!_m_no_levels)
    for (std::uint32_t level = _m_mipmap_count; level-- > 0;) w.bytes(level_bytes(level));
  std::vector<std::byte> out = w.take();
  if (out.size() > _m_truncate) out.resize(_m_truncate);
  return out;
}
}  // namespace skarda_kit
