#pragma once
#include <skarda/stream.h>
#include <skarda/vecmath.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace skarda {
/// Where one character lies in a bitmap font's glyph texture.
struct FontGlyph {
  /// Width in pixels.
  std::uint8_t width = 0;
  /// Texture coordinates of the top-left, then the bottom-right corner.
  std::array<Vec2, 2> uv{};

  /// Coordinates compare as floats: a NaN makes two glyphs unequal.
  friend bool operator==(const FontGlyph& a, const FontGlyph& b) {
    return a.width == b.width && a.uv[0] == b.uv[0] && a.uv[1] == b.uv[1];
  }
};

/// The metrics of an FNT bitmap font. `glyphs` is indexed by character code and may hold fewer
/// than 256 entries; callers bound their index.
class Font {
 public:
  Font() = default;
  Font(std::string name, std::uint32_t height, std::vector<FontGlyph> glyphs);

  /// Reads an FNT file from the current position. Throws ParserError("Font", ...) when the version
  /// line is not exactly "1", or when the glyph count exceeds the bytes left after it (each glyph
  /// takes 17 bytes, so such a count cannot be real; a file cut inside its arrays still loads,
  /// with zeros for the missing values). On a failure the font keeps what it held.
  void load(Read* r);

  /// Writes the font as an FNT file that `load` reads back to this font. Throws Error for a name
  /// the reader would not get back, which would shift every field after it: an empty one, one
  /// that begins with whitespace (skipped after the version line) or one holding a line end or a
  /// NUL (which end the name line).
  void save(Write* w) const;

  std::string name;
  std::uint32_t height = 0;
  std::vector<FontGlyph> glyphs;
};
}  // namespace skarda
