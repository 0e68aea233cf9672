/*
 * Turns a texture into the bytes of a DDS file held in memory. `to_dds` builds the header from the
 * texture's size and format, takes the pixel description from `pixel_format_of`, then appends the
 * palette for P8 and the mipmap levels, largest first. Pixel data is copied as stored, so the
 * header's masks have to tell a reader how to take a pixel apart.
 */
#include <skarda/texture.h>

#include <memory>

namespace skarda {
namespace {
// The fields stand in the order in which `to_dds` writes them, and the initialisers in
// `pixel_format_of` rely on the same order; fields left out there stay 0.
struct PixelFormat {
  std::uint32_t flags = 0, four_cc = 0, bits = 0, red = 0, green = 0, blue = 0, alpha = 0;
};

// The first character lands in the lowest byte, so "DXT1" becomes 0x31545844. Going through
// uint8_t first keeps a negative char from spreading its sign over the upper bytes.
constexpr std::uint32_t four_cc(const char (&code)[5]) {
  return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
         std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// The masks describe each pixel read as one little-endian number, the reverse of the byte order
// in which the RGBA conversion reads the four- and three-byte formats.
PixelFormat pixel_format_of(TextureFormat format) {
  switch (format) {
    case TextureFormat::B8G8R8A8:
      return {0x41, 0, 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF};
    case TextureFormat::R8G8B8A8:
      return {0x41, 0, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
    case TextureFormat::A8B8G8R8:
      return {0x41, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    case TextureFormat::A8R8G8B8:
      return {0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    case TextureFormat::B8G8R8:
      return {0x40, 0, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0};
    case TextureFormat::R8G8B8:
      return {0x40, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
    case TextureFormat::A4R4G4B4:
      return {0x41, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
    case TextureFormat::A1R5G5B5:
      return {0x41, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
    case TextureFormat::R5G6B5:
      return {0x40, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
    case TextureFormat::P8:
      return {0x20};
    case TextureFormat::DXT1:
      return {0x4, four_cc("DXT1")};
    case TextureFormat::DXT2:
      return {0x4, four_cc("DXT2")};
    case TextureFormat::DXT3:
      return {0x4, four_cc("DXT3")};
    case TextureFormat::DXT4:
      return {0x4, four_cc("DXT4")};
    case TextureFormat::DXT5:
      return {0x4, four_cc("DXT5")};
  }
  return {};
}

// A range test, so it relies on DXT1 to DXT5 standing together in the enumeration with no other
// format between them.
bool is_block_compressed(TextureFormat format) {
  return format >= TextureFormat::DXT1 && format <= TextureFormat::DXT5;
}
}  // namespace

std::vector<std::byte> to_dds(const Texture& tex) {
  constexpr std::uint32_t caps = 0x1, height = 0x2, width = 0x4, pitch = 0x8, pixel_format = 0x1000,
                          mipmap_count = 0x20000, linear_size = 0x80000;
  constexpr std::uint32_t caps_complex = 0x8, caps_texture = 0x1000, caps_mipmap = 0x400000;

  const TextureFormat format = tex.format();
  const bool compressed      = is_block_compressed(format);
  const bool mipmapped       = tex.mipmap_count() >= 2;

  std::uint32_t flags = caps | height | width | pixel_format | (compressed ? linear_size : pitch);
  if (mipmapped) flags |= mipmap_count;
  // Block formats state the byte size of the whole top level, the others the bytes of one row,
  // which is the size of a level one pixel high.
  const std::uint64_t pitch_or_size = compressed ? _ztex_mipmap_size(format, tex.width(), tex.height(), 0)
                                                 : _ztex_mipmap_size(format, tex.width(), 1, 0);

  std::vector<std::byte> out;
  std::uint64_t payload = 0;
  for (const auto& level : tex.levels()) payload += level.size();
  // 128 is the four-byte magic plus 124 header bytes: 28 up to the mipmap count, 44 of zeros, 32
  // of pixel format and 20 of caps. 1024 is room for 256 palette entries of four bytes.
  out.reserve(128 + (format == TextureFormat::P8 ? 1024 : 0) + payload);
  const std::unique_ptr<Write> w = Write::to(&out);

  w->write_string("DDS ");
  w->write_uint(124);
  w->write_uint(flags);
  w->write_uint(tex.height());
  w->write_uint(tex.width());
  w->write_uint(static_cast<std::uint32_t>(pitch_or_size));
  w->write_uint(0);  // depth
  // A texture with a single level writes 0, in step with the mipmap flag left out above.
  w->write_uint(mipmapped ? tex.mipmap_count() : 0);
  for (int i = 0; i < 11; ++i) w->write_uint(0);

  const PixelFormat pf = pixel_format_of(format);
  w->write_uint(32);
  for (std::uint32_t v : {pf.flags, pf.four_cc, pf.bits, pf.red, pf.green, pf.blue, pf.alpha})
    w->write_uint(v);

  w->write_uint(mipmapped ? caps_complex | caps_texture | caps_mipmap : caps_texture);
  for (int i = 0; i < 4; ++i) w->write_uint(0);  // caps2, caps3, caps4, reserved

  if (format == TextureFormat::P8) {
    for (const ColorARGB& c : tex.palette()) {
      w->write_ubyte(c.b);
      w->write_ubyte(c.g);
      w->write_ubyte(c.r);
      w->write_ubyte(c.a);
    }
  }

  // Level L is stored as element count - 1 - L, as `as_rgba8` reads it.
  const auto& levels = tex.levels();
  for (std::uint32_t level = 0; level < tex.mipmap_count(); ++level) {
    // With three levels, level 0 comes from index 2 and level 2 from index 0.
    const std::size_t index = tex.mipmap_count() - 1 - level;
    if (index < levels.size()) w->write(levels[index].data(), levels[index].size());
  }
  return out;
}
}  // namespace skarda
