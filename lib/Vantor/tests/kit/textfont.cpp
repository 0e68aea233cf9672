/*
 * Builds a small test font from a face written in memory, passing the same element for all four
 * font arguments. The em is 1024 units, so at 16 pixels per em 64 units make one pixel, and the
 * metrics, all multiples of 64, come out whole: the ascender of 768 is 12.
 */
#include "textfont.h"

#include <vantor_kit/truetypewriter.h>

namespace vantor_kit {

Vantor::Font textFont(float pixelSize) {
  TrueTypeFace face;
  face.unitsPerEm = 1024;
  face.ascender   = 768;
  face.descender  = -256;
  face.lineGap    = 0;
  face.glyphs     = {
          {U'a', 640, TrueTypeGlyph::Square, 0, 0, 512, 512, {}},
          {U'b', 384, TrueTypeGlyph::Square, 0, 0, 320, 704, {}},
          {U'c', 512, TrueTypeGlyph::Square, 0, 0, 448, 512, {}},
          {U'd', 768, TrueTypeGlyph::Square, 0, 0, 640, 704, {}},
          {U'e', 896, TrueTypeGlyph::Square, 0, 0, 768, 704, {}},
          {U'f', 256, TrueTypeGlyph::Square, 0, 0, 192, 704, {}},
          {U'\u00E9', 576, TrueTypeGlyph::Square, 0, 0, 512, 704, {}},
          {U' ', 320, TrueTypeGlyph::Empty, 0, 0, 0, 0, {}},
  };
  const Bytes bytes = writeTrueType(face);
  const Vantor::FontElement el(bytes.data(), bytes.size());
  Vantor::Font f(el, el, el, el);
  f.setPixelSize(pixelSize);
  return f;
}

}  // namespace vantor_kit
