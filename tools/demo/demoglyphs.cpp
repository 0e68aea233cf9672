/*
 * Rasterises codes 32 to 127 of one typeface with stb_truetype into a sheet of white pixels whose
 * alpha is the letter's coverage. The font's vertical metrics fix one scale and baseline for the
 * whole sheet; then each letter is drawn into a scratch cell and copied to its place.
 */
#include "demoglyphs.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace demo {

GlyphSheet drawGlyphSheet() {
  const std::string path = DEMO_GLYPH_TYPEFACE;
  std::ifstream in(path, std::ios::binary);
  // stb keeps a pointer into these bytes, so they must outlive every use of info. A file that
  // cannot be opened leaves them empty and throws below.
  const std::vector<unsigned char> face{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  stbtt_fontinfo info;
  if (face.empty() || stbtt_InitFont(&info, face.data(), stbtt_GetFontOffsetForIndex(face.data(), 0)) == 0)
    throw std::runtime_error("cannot read the typeface " + path);

  GlyphSheet sheet;
  sheet.pixels.assign(std::size_t(sheet.width) * sheet.height, skarda_kit::Rgba{255, 255, 255, 0});
  // The letters fill a cell from the ascender to the descender, with a pixel to spare each way.
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  const float scale    = float(GlyphSheet::kCell - 2) / float(ascent - descent);
  const int baseline   = 1 + int(std::lround(float(ascent) * scale));
  std::vector<unsigned char> coverage(GlyphSheet::kCell * GlyphSheet::kCell);
  for (std::uint32_t c = GlyphSheet::kFirst; c <= GlyphSheet::kLast; ++c) {
    const std::uint32_t cellX = (c % GlyphSheet::kColumns) * GlyphSheet::kCell;
    // Rows count from the row of code 32: 'A' (65) is in column 1 and row 4 - 2 = 2, so its cell
    // starts at pixel (16, 32).
    const std::uint32_t cellY = (c / GlyphSheet::kColumns - GlyphSheet::kFirst / GlyphSheet::kColumns) * GlyphSheet::kCell;
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, int(c), &advance, &bearing);
    // At least 1, since zero marks a code outside the sheet.
    sheet.advance[c] = std::uint8_t(std::clamp<long>(std::lround(float(advance) * scale), 1, GlyphSheet::kCell));

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&info, int(c), scale, scale, &x0, &y0, &x1, &y1);
    // The scratch cell is reused, so the previous letter has to be wiped.
    std::fill(coverage.begin(), coverage.end(), 0);
    // Drawn at its place on the baseline; what would leave the cell is cut by stb's stride and size.
    const int left = std::max(0, x0), top = std::max(0, baseline + y0);
    const int w = std::min(int(GlyphSheet::kCell) - left, x1 - x0), h = std::min(int(GlyphSheet::kCell) - top, y1 - y0);
    if (w > 0 && h > 0)
      stbtt_MakeCodepointBitmap(&info, coverage.data() + top * GlyphSheet::kCell + left, w, h, GlyphSheet::kCell,
                                scale, scale, int(c));
    for (std::uint32_t y = 0; y < GlyphSheet::kCell; ++y)
      for (std::uint32_t x = 0; x < GlyphSheet::kCell; ++x)
        sheet.pixels[std::size_t(cellY + y) * sheet.width + cellX + x].a = coverage[y * GlyphSheet::kCell + x];
  }
  return sheet;
}

}  // namespace demo
