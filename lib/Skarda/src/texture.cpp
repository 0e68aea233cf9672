/*
 * Reads, writes and converts ZTEX textures. Loading takes the header, the palette when the format
 * is P8, and then the levels from smallest to largest, with _ztex_mipmap_size giving the length of
 * each because the header carries none. Saving writes the same fields in the same order, so the
 * two must change together. Conversion to RGBA finds a level by counting back from the mipmap
 * count, which relies on that count matching the list of levels.
 */
#include <skarda/saturating.h>
#include <skarda/texture.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace skarda {
namespace {
using detail::saturating_add;
using detail::saturating_multiply;
using detail::shift_right;
}  // namespace

InvalidMipmapSize::InvalidMipmapSize(std::uint32_t expected, std::uint32_t actual)
    : Error("Invalid texture mipmap size. Expected " + std::to_string(expected) + ", got " +
            std::to_string(actual)) {}

UnsupportedFormatError::UnsupportedFormatError(const std::string& format_name)
    : Error("Format not supported: " + format_name) {}

std::uint64_t _ztex_mipmap_size(TextureFormat format, std::uint32_t width, std::uint32_t height,
                                std::uint32_t level) {
  const std::uint64_t x = std::max<std::uint32_t>(1, shift_right(std::max<std::uint32_t>(1, width), level));
  const std::uint64_t y = std::max<std::uint32_t>(1, shift_right(std::max<std::uint32_t>(1, height), level));
  const std::uint64_t pixels = saturating_multiply(x, y);
  // A 20 x 10 DXT1 level has 5 x 2 blocks, 80 bytes; its level 2 is 5 x 2 pixels, where 2 / 4
  // gives 0 and is raised to 1, so one block of 8 bytes remains.
  const std::uint64_t blocks =
      saturating_multiply(std::max<std::uint64_t>(1, x / 4), std::max<std::uint64_t>(1, y / 4));

  switch (format) {
    case TextureFormat::B8G8R8A8:
    case TextureFormat::R8G8B8A8:
    case TextureFormat::A8B8G8R8:
    case TextureFormat::A8R8G8B8:
      return saturating_multiply(pixels, 4);
    case TextureFormat::B8G8R8:
    case TextureFormat::R8G8B8:
      return saturating_multiply(pixels, 3);
    case TextureFormat::A4R4G4B4:
    case TextureFormat::A1R5G5B5:
    case TextureFormat::R5G6B5:
      return saturating_multiply(pixels, 2);
    case TextureFormat::P8:
      return pixels;
    case TextureFormat::DXT1:
      return saturating_multiply(blocks, 8);
    case TextureFormat::DXT2:
    case TextureFormat::DXT3:
    case TextureFormat::DXT4:
    case TextureFormat::DXT5:
      return saturating_multiply(blocks, 16);
  }
  // A format number outside the enum ends up here, so load keeps an empty vector for each of its
  // levels.
  return 0;
}

void Texture::load(Read* r) {
  char signature[4]{};
  r->read(signature, sizeof signature);
  // The buffer starts as zeros, so a stream with fewer than 4 bytes left fails this comparison
  // too.
  if (std::memcmp(signature, "ZTEX", 4) != 0) throw ParserError("texture", "invalid signature");
  if (r->read_uint() != 0) throw ParserError("texture", "invalid version");

  _m_format           = static_cast<TextureFormat>(r->read_uint());
  _m_width            = r->read_uint();
  _m_height           = r->read_uint();
  // A stored count of 0 is taken as one level, and save then writes 1 in its place.
  _m_mipmap_count     = std::max<std::uint32_t>(1, r->read_uint());
  _m_reference_width  = r->read_uint();
  _m_reference_height = r->read_uint();
  _m_average_color    = r->read_uint();
  if (_m_mipmap_count > max_mipmap_count) {
    throw ParserError("texture", "mipmap count " + std::to_string(_m_mipmap_count) + " is above " +
                                     std::to_string(max_mipmap_count));
  }

  // The file order is blue, green, red, alpha while ColorARGB declares a, r, g, b, so entries are
  // read field by field and not as one block.
  if (_m_format == TextureFormat::P8) {
    for (auto& entry : _m_palette) {
      entry.b = r->read_ubyte();
      entry.g = r->read_ubyte();
      entry.r = r->read_ubyte();
      entry.a = r->read_ubyte();
    }
  }

  // Every level is allocated up front, also past the end of the data, so the declared total is
  // held against what the stream can still give.
  std::uint64_t total = 0;
  for (std::uint32_t level = 0; level < _m_mipmap_count; ++level)
    total = saturating_add(total, _ztex_mipmap_size(_m_format, _m_width, _m_height, level));
  const std::uint64_t left = r->remaining();
  // Both sums saturate: wrapping could turn enormous declared sizes into a small total that
  // passes, and the allocations below would follow it.
  if (total > saturating_add(left, truncation_slack)) {
    throw ParserError("texture", "the levels need " + std::to_string(total) + " bytes but only " +
                                     std::to_string(left) + " are left");
  }

  // The test comes before the decrement, so the unsigned counter ends at 0 without wrapping. With
  // 3 levels it takes 2, 1, 0, which land at indexes 0, 1, 2.
  for (std::uint32_t level = _m_mipmap_count; level-- > 0;) {
    std::vector<std::uint8_t> bytes(_ztex_mipmap_size(_m_format, _m_width, _m_height, level));
    r->read(bytes.data(), bytes.size());
    _m_textures.push_back(std::move(bytes));
  }
}

void Texture::save(Write* w) const {
  if (_m_textures.empty()) throw Error("a texture without levels cannot be saved");
  w->write_string("ZTEX");
  w->write_uint(0);
  w->write_uint(static_cast<std::uint32_t>(_m_format));
  w->write_uint(_m_width);
  w->write_uint(_m_height);
  w->write_uint(_m_mipmap_count);
  w->write_uint(_m_reference_width);
  w->write_uint(_m_reference_height);
  w->write_uint(_m_average_color);
  if (_m_format == TextureFormat::P8) {
    for (const auto& entry : _m_palette) {
      w->write_ubyte(entry.b);
      w->write_ubyte(entry.g);
      w->write_ubyte(entry.r);
      w->write_ubyte(entry.a);
    }
  }
  for (const auto& level : _m_textures) w->write(level.data(), level.size());
}

std::vector<std::uint8_t> Texture::as_rgba8(std::uint32_t level) const {
  // With 3 levels, level 0 is at index 2. Level 3 wraps to 4294967295, which at() refuses with
  // std::out_of_range; a texture without levels is refused the same way.
  const std::vector<std::uint8_t>& stored = _m_textures.at(_m_mipmap_count - 1 - level);
  const std::uint32_t w                   = shift_right(_m_width, level);
  const std::uint32_t h                   = shift_right(_m_height, level);
  if (_m_format != TextureFormat::P8) return _ztex_to_rgba(stored, w, h, _m_format);

  const std::uint64_t pixels = saturating_multiply(w, h);
  if (pixels > stored.size()) {
    throw ParserError("texture", "level " + std::to_string(level) + " holds " +
                                     std::to_string(stored.size()) + " bytes, " + std::to_string(w) + " x " +
                                     std::to_string(h) + " P8 needs " + std::to_string(pixels));
  }
  std::vector<std::uint8_t> rgba(pixels * 4);
  // The check above keeps i inside the stored bytes, and a byte cannot index past the 256 palette
  // entries.
  for (std::size_t i = 0; i < pixels; ++i) {
    const ColorARGB& c = _m_palette[stored[i]];
    rgba[i * 4 + 0]    = c.r;
    rgba[i * 4 + 1]    = c.g;
    rgba[i * 4 + 2]    = c.b;
    rgba[i * 4 + 3]    = c.a;
  }
  return rgba;
}
}  // namespace skarda
