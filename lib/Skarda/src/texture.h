#pragma once
#include <skarda/errors.h>
#include <skarda/stream.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace skarda {
/// Pixel formats of ZTEX textures; the value is stored as a u32.
enum class TextureFormat : std::uint32_t {
  B8G8R8A8 = 0,
  R8G8B8A8 = 1,
  A8B8G8R8 = 2,
  A8R8G8B8 = 3,
  B8G8R8   = 4,
  R8G8B8   = 5,
  A4R4G4B4 = 6,
  A1R5G5B5 = 7,
  R5G6B5   = 8,
  P8       = 9,
  DXT1     = 10,
  DXT2     = 11,
  DXT3     = 12,
  DXT4     = 13,
  DXT5     = 14,
};

struct ColorARGB {
  std::uint8_t a = 0, r = 0, g = 0, b = 0;
  friend bool operator==(const ColorARGB&, const ColorARGB&) = default;
};

/// A level's byte count would not fit the texture.
class InvalidMipmapSize : public Error {
 public:
  InvalidMipmapSize(std::uint32_t expected, std::uint32_t actual);
};

class UnsupportedFormatError : public Error {
 public:
  explicit UnsupportedFormatError(const std::string& format_name);
};

/// Bytes of one stored level: width and height (0 taken as 1) halved `level` times down to 1,
/// then 4, 3 or 2 bytes a pixel, one for `P8`, 8 or 16 bytes per 4 x 4 block for DXT with the
/// block counts rounded down but at least 1, and 0 for an unknown format. Computed in 64 bits and
/// saturated at the largest value, since a header's sizes can make any product overflow.
std::uint64_t _ztex_mipmap_size(TextureFormat format, std::uint32_t width, std::uint32_t height,
                                std::uint32_t level);

/// Converts one stored level of `w` x `h` pixels to bytes red, green, blue, alpha, row by row.
/// Every format but `A1R5G5B5`, `P8`, `DXT2`, `DXT4` and unknown values converts; those throw
/// ParserError("texture", "cannot convert format to rgba: <number>"). Throws ParserError as well
/// when `bytes` holds fewer bytes than the conversion reads.
///
/// DXT levels are decoded block by block: a level stores max(1, w/4) x max(1, h/4) blocks (rounded
/// down), so when a side is not a multiple of 4 some pixels lie under no stored block; those stay
/// 0 (transparent black). Pixels of a stored block beyond the image are dropped.
std::vector<std::uint8_t> _ztex_to_rgba(std::span<const std::uint8_t> bytes, std::uint32_t w, std::uint32_t h,
                                        TextureFormat format);

/// A ZTEX texture: header fields, the palette of `P8` textures and every mipmap level as stored.
class Texture {
 public:
  /// Most levels a texture may declare: a 32-bit size halves to 1 within 32 steps.
  static constexpr std::uint32_t max_mipmap_count = 32;
  /// How far the declared levels may reach past the bytes left in the stream; a file cut within
  /// that still loads, with the missing bytes as zeros.
  static constexpr std::uint64_t truncation_slack = 64 * 1024;

  /// Reads a ZTEX file from the current position and appends its levels (smallest first) to the
  /// level list. Throws ParserError("texture", ...) for a wrong signature or version, a mipmap
  /// count above `max_mipmap_count`, or levels that need more than the bytes left plus
  /// `truncation_slack`; the texture keeps what it had read up to the failure.
  void load(Read* r);

  /// Writes the texture as a ZTEX file: the header, the palette for `P8` and the levels as stored,
  /// smallest first, so that `load` gives this texture back. Throws Error for a texture that holds
  /// no levels (a default-constructed one), which no file can describe.
  void save(Write* w) const;

  /// Level `level` (0 is the largest) as bytes red, green, blue, alpha. Its size is the texture's
  /// width and height shifted right by `level`, with no lower bound, so a level that shifts to 0
  /// converts to nothing. Throws std::out_of_range for a level that is not stored.
  [[nodiscard]] std::vector<std::uint8_t> as_rgba8(std::uint32_t level) const;

  [[nodiscard]] TextureFormat format() const noexcept { return _m_format; }
  [[nodiscard]] const std::array<ColorARGB, 256>& palette() const noexcept { return _m_palette; }
  [[nodiscard]] std::uint32_t width() const noexcept { return _m_width; }
  [[nodiscard]] std::uint32_t height() const noexcept { return _m_height; }
  [[nodiscard]] std::uint32_t reference_width() const noexcept { return _m_reference_width; }
  [[nodiscard]] std::uint32_t reference_height() const noexcept { return _m_reference_height; }
  [[nodiscard]] std::uint32_t mipmap_count() const noexcept { return _m_mipmap_count; }
  [[nodiscard]] std::uint32_t average_color() const noexcept { return _m_average_color; }
  /// The stored levels in file order: the smallest first, level 0 last.
  [[nodiscard]] const std::vector<std::vector<std::uint8_t>>& levels() const noexcept { return _m_textures; }

  friend bool operator==(const Texture&, const Texture&) = default;

 private:
  friend class TextureBuilder;

  TextureFormat _m_format = TextureFormat::B8G8R8A8;
  std::array<ColorARGB, 256> _m_palette{};
  std::uint32_t _m_width            = 0;
  std::uint32_t _m_height           = 0;
  std::uint32_t _m_reference_width  = 0;
  std::uint32_t _m_reference_height = 0;
  std::uint32_t _m_mipmap_count     = 0;
  std::uint32_t _m_average_color    = 0;
  std::vector<std::vector<std::uint8_t>> _m_textures;
};

/// The whole texture as a DDS file: header, the palette for `P8`, then the levels from level 0
/// down to the smallest.
std::vector<std::byte> to_dds(const Texture& tex);
}  // namespace skarda
