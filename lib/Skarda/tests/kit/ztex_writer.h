#pragma once
#include <skarda/texture.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarda_kit {
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

/// The stored bytes of one level by the level size rule, written apart from the library's so that a mistake
/// in one shows against the other. Saturates instead of wrapping.
std::uint64_t ztex_level_size(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                              std::uint32_t level);

/// Pixels packed as a level of an uncompressed format: 0-8 (the 16-bit ones from the top bits of
/// each channel). Throws std::invalid_argument for the others.
std::vector<std::byte> pack_pixels(skarda::TextureFormat format, const std::vector<Rgba>& pixels);
/// Raw 16-bit pixels from their fields, as stored (little-endian).
std::uint16_t r5g6b5(unsigned red5, unsigned green6, unsigned blue5);
std::uint16_t a4r4g4b4(unsigned alpha4, unsigned red4, unsigned green4, unsigned blue4);
std::vector<std::byte> u16_pixels(const std::vector<std::uint16_t>& values);

/// DXT1, DXT3 or DXT5 blocks of a w x h image, compressed by libsquish (blocks rounded up, the
/// layout the compressor writes) with its fast range fit, or its slower cluster fit.
std::vector<std::byte> compress_dxt(skarda::TextureFormat format, std::uint32_t w, std::uint32_t h,
                                    const std::vector<Rgba>& pixels, bool cluster_fit = false);
/// Hand-built blocks. `indices` holds two bits per pixel, pixel 0 (top left) in the lowest bits;
/// with color0 > color1 a DXT1 block is opaque and index 0 is color0.
std::vector<std::byte> dxt1_block(std::uint16_t color0, std::uint16_t color1, std::uint32_t indices);
/// Explicit alpha: four bits per pixel, pixel 0 in the lowest bits.
std::vector<std::byte> dxt3_block(std::uint64_t alpha_nibbles, std::uint16_t color0, std::uint16_t color1,
                                  std::uint32_t indices);
/// Interpolated alpha: two end values and three bits per pixel (48 bits), pixel 0 lowest.
std::vector<std::byte> dxt5_block(std::uint8_t alpha0, std::uint8_t alpha1, std::uint64_t alpha_indices,
                                  std::uint16_t color0, std::uint16_t color1, std::uint32_t indices);

/// Writes ZTEX files: the header (every field overridable), the palette for P8 and the levels
/// smallest first, each by the level size rule unless given explicitly. Unset levels are filled
/// with the byte pattern `level_fill(level, i)`, so each level is recognisable.
class ZtexWriter {
 public:
  static constexpr std::size_t header_size  = 36;
  static constexpr std::size_t palette_size = 1024;

  ZtexWriter(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t mipmap_count = 1);
  ZtexWriter(skarda::TextureFormat format, std::uint32_t width, std::uint32_t height,
             std::uint32_t mipmap_count = 1)
      : ZtexWriter(static_cast<std::uint32_t>(format), width, height, mipmap_count) {}

  static std::uint8_t level_fill(std::uint32_t level, std::size_t i) {
    return static_cast<std::uint8_t>(level * 37 + i * 7 + 1);
  }

  ZtexWriter& signature(std::string_view four);
  ZtexWriter& version(std::uint32_t v);
  /// The mipmap count written to the header; the levels written still follow the constructor's.
  ZtexWriter& header_mipmap_count(std::uint32_t count);
  ZtexWriter& reference_size(std::uint32_t w, std::uint32_t h);
  ZtexWriter& average_color(std::uint32_t argb);
  /// A palette entry in file order: blue, green, red, alpha.
  ZtexWriter& palette_entry(std::size_t index, std::uint8_t b, std::uint8_t g, std::uint8_t r,
                            std::uint8_t a);
  /// The exact bytes of one level (level 0 is the largest); any length, for damaged files.
  ZtexWriter& level(std::uint32_t level, std::vector<std::byte> bytes);
  /// Writes no level data at all.
  ZtexWriter& no_levels();
  /// Cuts the finished file to `size` bytes.
  ZtexWriter& truncate(std::size_t size);

  [[nodiscard]] std::vector<std::byte> build() const;
  /// Offset of a level's first byte in the built file.
  [[nodiscard]] std::size_t level_offset(std::uint32_t level) const;

 private:
  [[nodiscard]] std::vector<std::byte> level_bytes(std::uint32_t level) const;

  std::string _m_signature = "ZTEX";
  std::uint32_t _m_version = 0;
  std::uint32_t _m_format;
  std::uint32_t _m_width, _m_height;
  std::uint32_t _m_mipmap_count;
  std::optional<std::uint32_t> _m_header_mipmap_count;
  std::uint32_t _m_reference_width = 0, _m_reference_height = 0;
  std::uint32_t _m_average_color = 0;
  std::array<std::array<std::uint8_t, 4>, 256> _m_palette{};
  std::map<std::uint32_t, std::vector<std::byte>> _m_levels;
  bool _m_no_levels       = false;
  std::size_t _m_truncate = SIZE_MAX;
};
}  // namespace skarda_kit
