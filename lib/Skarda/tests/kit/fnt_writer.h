#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarda_kit {
struct FntGlyph {
  std::uint8_t width = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
};

/// Writes FNT font files: version line, name line, u32 height, u32 glyph count, then all widths,
/// all top-left corners and all bottom-right corners.
class FntWriter {
 public:
  /// The version text exactly as written, line end included (default "1\n").
  FntWriter& version_text(std::string_view text);
  /// The name line; a line feed is appended.
  FntWriter& name(std::string_view name);
  FntWriter& height(std::uint32_t height);
  FntWriter& glyph(const FntGlyph& glyph);
  /// The count written instead of the number of glyphs given.
  FntWriter& count(std::uint32_t count);
  /// Cuts the finished file to `size` bytes.
  FntWriter& truncate(std::size_t size);

  [[nodiscard]] std::vector<std::byte> build() const;
  /// Offset of the glyph arrays (the first width) in the built file.
  [[nodiscard]] std::size_t arrays_offset() const;

 private:
  std::string _m_version  = "1\n";
  std::string _m_name     = "FONT_DEFAULT.TGA";
  std::uint32_t _m_height = 16;
  std::vector<FntGlyph> _m_glyphs;
  std::optional<std::uint32_t> _m_count;
  std::size_t _m_truncate = SIZE_MAX;
};
}  // namespace skarda_kit
