/*
 * Builds a Texture from levels that may each have their own format. add_mipmap checks the length
 * of each level against its place in the chain and only stores it; the conversion waits until
 * build, which copies levels already in the target format and takes the others through RGBA to
 * pack_pixels or compress_dxt. Levels are kept largest first here and smallest first in the
 * Texture, so build reverses them. build leaves the builder unchanged, so it can be called again
 * for another format.
 */
#include <skarda/saturating.h>
#include <skarda/texture_builder.h>

#include <squish.h>

#include <algorithm>
#include <limits>
#include <string>

namespace skarda {
namespace {
using detail::shift_right;

const char* format_name(TextureFormat format) {
  switch (format) {
    case TextureFormat::B8G8R8A8:
      return "B8G8R8A8";
    case TextureFormat::R8G8B8A8:
      return "R8G8B8A8";
    case TextureFormat::A8B8G8R8:
      return "A8B8G8R8";
    case TextureFormat::A8R8G8B8:
      return "A8R8G8B8";
    case TextureFormat::B8G8R8:
      return "B8G8R8";
    case TextureFormat::R8G8B8:
      return "R8G8B8";
    case TextureFormat::A4R4G4B4:
      return "A4R4G4B4";
    case TextureFormat::A1R5G5B5:
      return "A1R5G5B5";
    case TextureFormat::R5G6B5:
      return "R5G6B5";
    case TextureFormat::P8:
      return "P8";
    case TextureFormat::DXT1:
      return "DXT1";
    case TextureFormat::DXT2:
      return "DXT2";
    case TextureFormat::DXT3:
      return "DXT3";
    case TextureFormat::DXT4:
      return "DXT4";
    case TextureFormat::DXT5:
      return "DXT5";
  }
  return "unknown";
}

// One comparison is enough because the values run from 0 to DXT5 without gaps; a format added
// after DXT5 has to move this bound.
bool is_known(TextureFormat format) {
  return static_cast<std::uint32_t>(format) <= static_cast<std::uint32_t>(TextureFormat::DXT5);
}

/// Size of level `level` of a texture whose level 0 is `width` x `height`, never below 1.
std::uint32_t level_side(std::uint32_t side, std::uint32_t level) {
  return std::max<std::uint32_t>(1, shift_right(side, level));
}

/// Packs RGBA pixels into one of the uncompressed formats.
std::vector<std::uint8_t> pack_pixels(const std::vector<std::uint8_t>& rgba, TextureFormat format) {
  const std::size_t pixels = rgba.size() / 4;
  std::vector<std::uint8_t> out;
  // Four bytes a pixel is the most a format here needs, so the appends below do not reallocate.
  out.reserve(pixels * 4);
  // Writes the low byte first, whatever the byte order of the host.
  const auto put16 = [&out](unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2], a = rgba[i * 4 + 3];
    switch (format) {
      case TextureFormat::B8G8R8A8:
        out.insert(out.end(), {b, g, r, a});
        break;
      case TextureFormat::R8G8B8A8:
        out.insert(out.end(), {r, g, b, a});
        break;
      case TextureFormat::A8B8G8R8:
        out.insert(out.end(), {a, b, g, r});
        break;
      case TextureFormat::A8R8G8B8:
        out.insert(out.end(), {a, r, g, b});
        break;
      case TextureFormat::B8G8R8:
        out.insert(out.end(), {b, g, r});
        break;
      case TextureFormat::R8G8B8:
        out.insert(out.end(), {r, g, b});
        break;
      case TextureFormat::A4R4G4B4:
        put16((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
        break;
      case TextureFormat::A1R5G5B5:
        // Alpha keeps only its top bit, so 128 and above become 1 and lower values 0.
        put16((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        break;
      case TextureFormat::R5G6B5:
        // Red 255, green 128, blue 0 give 31, 32 and 0, packed as 0xFC00 and stored as the bytes
        // 00 FC.
        put16((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        break;
      // build refuses P8 and sends DXT targets to compress_dxt, so the targets it passes here have
      // cases of their own.
      default:
        break;
    }
  }
  return out;
}

/// Compresses the blocks the level size rule stores: max(1, w/4) x max(1, h/4), rounded down like
/// the reader, so a side that is not a multiple of 4 loses its last pixels just as a stored file
/// would. Pixels of a block that lie outside the image are masked out of the fit.
std::vector<std::uint8_t> compress_dxt(std::vector<std::uint8_t> rgba, std::uint32_t w, std::uint32_t h,
                                       TextureFormat format) {
  int flags        = squish::kColourClusterFit;
  bool premultiply = false;
  switch (format) {
    case TextureFormat::DXT1:
      flags |= squish::kDxt1;
      break;
    case TextureFormat::DXT2:
      premultiply = true;
      [[fallthrough]];
    case TextureFormat::DXT3:
      flags |= squish::kDxt3;
      break;
    case TextureFormat::DXT4:
      premultiply = true;
      [[fallthrough]];
    default:
      flags |= squish::kDxt5;
      break;
  }
  if (premultiply) {
    // Adding 127 before the division rounds to the nearest value: colour 200 at alpha 200 gives
    // 40127 / 255 = 157, where plain division would give 156. Alpha itself is left as it is, and
    // at 255 the colour does not change.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      for (std::size_t c = 0; c < 3; ++c)
        rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * rgba[i + 3] + 127) / 255);
  }

  const std::uint32_t columns  = std::max<std::uint32_t>(1, w / 4);
  const std::uint32_t rows     = std::max<std::uint32_t>(1, h / 4);
  const std::size_t block_size = format == TextureFormat::DXT1 ? 8 : 16;
  // The product is widened first so that it cannot wrap in 32 bits. The length agrees with
  // _ztex_mipmap_size: 10 x 6 as DXT5 is 2 x 1 blocks, 32 bytes.
  std::vector<std::uint8_t> out(std::size_t(columns) * rows * block_size);
  squish::u8 block[16 * 4];
  for (std::uint32_t by = 0; by < rows; ++by) {
    for (std::uint32_t bx = 0; bx < columns; ++bx) {
      // Bit n tells squish that pixel n of the block counts, so the bit and the pixel offset must
      // use the same py * 4 + px. Since block counts round down, pixels fall outside only when a
      // side is under 4: a 2 x 2 level sets bits 0, 1, 4 and 5, a mask of 51.
      int mask = 0;
      for (std::uint32_t py = 0; py < 4; ++py) {
        for (std::uint32_t px = 0; px < 4; ++px) {
          const std::uint32_t x = bx * 4 + px, y = by * 4 + py;
          squish::u8* dst = block + (py * 4 + px) * 4;
          if (x < w && y < h) {
            std::copy_n(rgba.data() + (std::size_t(y) * w + x) * 4, 4, dst);
            mask |= 1 << (py * 4 + px);
          } else {
            std::fill_n(dst, 4, 0);
          }
        }
      }
      squish::CompressMasked(block, mask, out.data() + (std::size_t(by) * columns + bx) * block_size, flags);
    }
  }
  return out;
}
}  // namespace

TextureBuilder::TextureBuilder(std::uint32_t width, std::uint32_t height)
    : _m_width(width), _m_height(height), _m_reference_width(width), _m_reference_height(height) {
  // _ztex_mipmap_size takes a side of 0 as 1, so without this check levels would be accepted for a
  // texture of no size.
  if (width == 0 || height == 0)
    throw Error("a texture needs a width and a height of at least 1, not " + std::to_string(width) + " x " +
                std::to_string(height));
}

TextureBuilder& TextureBuilder::add_mipmap(std::vector<std::uint8_t> bytes, TextureFormat format) {
  // Texture::load refuses a larger count, so a texture with more levels could be saved but not
  // read back.
  if (_m_levels.size() >= Texture::max_mipmap_count)
    throw Error("a texture holds at most " + std::to_string(Texture::max_mipmap_count) + " mipmap levels");
  // An unknown format has a level size of 0, so an empty vector would otherwise pass the length
  // check below.
  if (!is_known(format))
    throw UnsupportedFormatError("format " + std::to_string(static_cast<std::uint32_t>(format)));

  // The number of levels already added is the number of this one. For a 16 x 4 builder the second
  // call is level 1, 8 x 2: 64 bytes as R8G8B8A8, or 16 as DXT1.
  const auto level          = static_cast<std::uint32_t>(_m_levels.size());
  const std::uint64_t wants = _ztex_mipmap_size(format, _m_width, _m_height, level);
  if (bytes.size() != wants) {
    // The exception carries 32-bit numbers, so larger sizes are capped; a plain cast would report
    // 4294967312 bytes as 16.
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    throw InvalidMipmapSize(static_cast<std::uint32_t>(std::min(wants, most)),
                            static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes.size(), most)));
  }
  _m_levels.push_back({format, std::move(bytes)});
  return *this;
}

TextureBuilder& TextureBuilder::palette(const std::array<ColorARGB, 256>& colors) {
  // The colours are looked up during build, so they may be set after the P8 levels are added, and
  // one palette serves all of them.
  _m_palette = colors;
  return *this;
}

TextureBuilder& TextureBuilder::reference_size(std::uint32_t width, std::uint32_t height) {
  _m_reference_width  = width;
  _m_reference_height = height;
  return *this;
}

TextureBuilder& TextureBuilder::average_color(std::uint32_t argb) {
  _m_average_color = argb;
  return *this;
}

std::vector<std::uint8_t> TextureBuilder::level_rgba(const Level& level, std::uint32_t w,
                                                     std::uint32_t h) const {
  if (level.format != TextureFormat::P8) return _ztex_to_rgba(level.bytes, w, h, level.format);
  // w and h are not needed for P8: add_mipmap has made sure there is one byte for each pixel of
  // the level.
  std::vector<std::uint8_t> rgba(level.bytes.size() * 4);
  for (std::size_t i = 0; i < level.bytes.size(); ++i) {
    const ColorARGB& c = _m_palette[level.bytes[i]];
    rgba[i * 4 + 0]    = c.r;
    rgba[i * 4 + 1]    = c.g;
    rgba[i * 4 + 2]    = c.b;
    rgba[i * 4 + 3]    = c.a;
  }
  return rgba;
}

Texture TextureBuilder::build(TextureFormat format) const {
  // Because P8 is never a target, the builder's palette is not copied into the result.
  if (format == TextureFormat::P8 || !is_known(format)) throw UnsupportedFormatError(format_name(format));
  if (_m_levels.empty()) throw Error("a texture needs at least one mipmap level");

  // Relies on the DXT formats being the last values of the enum.
  const bool compressed = format >= TextureFormat::DXT1;
  Texture tex;
  tex._m_format           = format;
  tex._m_width            = _m_width;
  tex._m_height           = _m_height;
  tex._m_reference_width  = _m_reference_width;
  tex._m_reference_height = _m_reference_height;
  tex._m_mipmap_count     = static_cast<std::uint32_t>(_m_levels.size());
  tex._m_average_color    = _m_average_color;
  tex._m_textures.resize(_m_levels.size());
  for (std::uint32_t index = 0; index < _m_levels.size(); ++index) {
    const Level& level              = _m_levels[index];
    // With 3 levels, index 0 goes to slot 2 and index 2 to slot 0, the order that Texture::save
    // writes and as_rgba8 counts back through.
    std::vector<std::uint8_t>& into = tex._m_textures[_m_levels.size() - 1 - index];
    if (level.format == format) {
      into = level.bytes;
      continue;
    }
    // The sides stop at 1 as in _ztex_mipmap_size, so the small levels of a long, narrow texture
    // still have pixels to convert: 8 x 1 at level 1 is 4 x 1, not 4 x 0.
    const std::uint32_t w          = level_side(_m_width, index);
    const std::uint32_t h          = level_side(_m_height, index);
    std::vector<std::uint8_t> rgba = level_rgba(level, w, h);
    into = compressed ? compress_dxt(std::move(rgba), w, h, format) : pack_pixels(rgba, format);
  }
  return tex;
}
}  // namespace skarda
