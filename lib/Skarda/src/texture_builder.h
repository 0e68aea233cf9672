#pragma once
#include <skarda/texture.h>

#include <array>
#include <cstdint>
#include <vector>

namespace skarda {
/// Assembles a texture from mipmap levels given in any of the formats and converts them into one
/// target format through RGBA; DXT targets are compressed by libsquish.
class TextureBuilder {
 public:
  /// The size of level 0. Throws Error for a width or height of 0.
  TextureBuilder(std::uint32_t width, std::uint32_t height);

  /// Adds the next level: level 0 first, each one after it half as wide and high as the one before
  /// (never below 1). `bytes` holds the level stored in `format`, as long as the level size rule
  /// says; `P8` levels are read through the builder's palette. Throws InvalidMipmapSize for any
  /// other length and Error when `Texture::max_mipmap_count` levels are there already.
  TextureBuilder& add_mipmap(std::vector<std::uint8_t> bytes, TextureFormat format);

  /// The colours `P8` source levels index (all zero until set).
  TextureBuilder& palette(const std::array<ColorARGB, 256>& colors);
  /// Written to the texture unread; the reference size is level 0's size unless set.
  TextureBuilder& reference_size(std::uint32_t width, std::uint32_t height);
  TextureBuilder& average_color(std::uint32_t argb);

  /// A texture of every level added, converted to `format`. A level already in `format` is taken
  /// over unchanged rather than decoded and encoded again (which would lose detail for DXT, and is
  /// the only way through for the formats without an RGBA conversion). `DXT2` and `DXT4` are
  /// `DXT3` and `DXT5` over colours premultiplied by alpha. Throws UnsupportedFormatError for the
  /// target `P8` (choosing a palette is not this builder's task), Error when no level was added,
  /// and ParserError when a level's format cannot be converted to RGBA.
  [[nodiscard]] Texture build(TextureFormat format) const;

 private:
  struct Level {
    TextureFormat format;
    std::vector<std::uint8_t> bytes;
  };

  [[nodiscard]] std::vector<std::uint8_t> level_rgba(const Level& level, std::uint32_t w,
                                                     std::uint32_t h) const;

  std::uint32_t _m_width;
  std::uint32_t _m_height;
  std::uint32_t _m_reference_width;
  std::uint32_t _m_reference_height;
  std::uint32_t _m_average_color = 0;
  std::array<ColorARGB, 256> _m_palette{};
  std::vector<Level> _m_levels;
};
}  // namespace skarda
