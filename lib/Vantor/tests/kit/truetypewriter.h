#pragma once

#include <vantor_kit/fontdata.h>

#include <cstdint>
#include <vector>

namespace vantor_kit {

// One glyph of a written face. Outlines are one closed contour of on-curve points in font units.
struct TrueTypeGlyph {
  enum Shape : std::uint8_t { Empty, Square, Triangle };

  char32_t codePoint = 0;  // 0: not mapped by the character map
  int advance        = 0;
  Shape shape        = Empty;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the box; the square fills it, the triangle stands in it
  // When not empty, the glyph's data in glyf verbatim (for broken outlines and composites).
  Bytes raw;
};

// A face with TrueType outlines: head, hhea, maxp, cmap (format 4), hmtx, loca (long) and glyf.
// Glyph 0 is the empty .notdef with advance `notdefAdvance`, so unmapped code points have neither
// pixels nor advance unless it is set.
struct TrueTypeFace {
  int unitsPerEm    = 1000;
  int ascender      = 800;
  int descender     = -200;
  int lineGap       = 0;
  int notdefAdvance = 0;
  std::vector<TrueTypeGlyph> glyphs;  // glyphs 1 .. n
};

Bytes writeTrueType(const TrueTypeFace& face);

// The offset and length of a table of a written (or any) face; {0, 0} when absent.
struct TableSpan {
  std::uint32_t offset = 0, length = 0;
};
TableSpan tableSpan(const Bytes& face, const char* tag);

// Glyph data for composites: components at (dx, dy) with byte offsets, the last one ending the list.
Bytes compositeGlyph(const std::vector<std::uint16_t>& children, std::uint16_t extraFlags = 0);

// A small face for the font cases: 'A' a square 600 x 700 on the baseline (advance 500, lsb 50),
// 'g' a square reaching from 500 down to -200 (advance 500), 'i' a triangle (advance 250), ' ',
// '\t', '\r' and '\n' empty with advance 250, U+00E9 an empty glyph of advance 0 (no pixels, no advance: it goes to
// the fallback face), 'x' square 0..400 x 0..500 advance 500, and no glyph for '?'. Ascender 800,
// descender -200, line gap 100.
TrueTypeFace smallTestFace();

}  // namespace vantor_kit
