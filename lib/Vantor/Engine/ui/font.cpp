/*
 * Selects one of four faces by the bold and italic switches and passes metrics, glyph and text
 * size requests to it with the pixel size. Only the wrapped textSize does work of its own, summing
 * glyph advances line by line.
 */
#include "font.h"

#include <Vantor/2d/painter.h>
#include <Vantor/ui/utf8iterator.h>

#include <algorithm>
#include <cmath>

namespace Vantor {

Font::Font() = default;

Font::Font(const char* path) {
  const FontElement face(path);
  fnt[0][0] = fnt[0][1] = fnt[1][0] = fnt[1][1] = face;
}

Font::Font(const std::string& path) : Font(path.c_str()) {}

Font::Font(const char16_t* path) {
  const FontElement face(path);
  fnt[0][0] = fnt[0][1] = fnt[1][0] = fnt[1][1] = face;
}

Font::Font(const std::u16string& path) : Font(path.c_str()) {}

Font::Font(const FontElement& regular, const FontElement& bold, const FontElement& italic,
           const FontElement& boldItalic) {
  // The first index is bold and the second italic, so the bold face belongs in [1][0]; current()
  // relies on this.
  fnt[0][0] = regular;
  fnt[1][0] = bold;
  fnt[0][1] = italic;
  fnt[1][1] = boldItalic;
}

bool Font::isEmpty() const {
  return fnt[0][0].isEmpty() || fnt[0][1].isEmpty() || fnt[1][0].isEmpty() || fnt[1][1].isEmpty();
}

Font::Metrics Font::metrics() const {
  return current().metrics(size);
}

const Font::LetterGeometry& Font::letterGeometry(char32_t ch) const {
  return current().letterGeometry(ch, size);
}

const Font::Letter& Font::letter(char32_t ch, TextureAtlas& atlas) const {
  return current().letter(ch, size, atlas);
}

const Font::Letter& Font::letter(char32_t ch, Painter& p) const {
  return current().letter(ch, size, p.ta);
}

Size Font::textSize(const char* text) const {
  return current().textSize(text, size);
}

Size Font::textSize(int maxW, const char* text) const {
  if (text == nullptr || *text == '\0') return Size(0, 0);
  // Line height is the pixel size rounded up: at 17.2, three lines are 54 high.
  const int lineH = int(std::ceil(size));
  Size result(0, 0);
  Utf8Iterator it(text);
  while (it.hasData()) {
    int x                = 0;
    const Utf8Iterator e = it.advanceByLine(x, maxW, *this);
    // A line that consumes nothing would repeat forever, so measuring stops.
    if (e.str == it.str) break;
    int width = 0;
    for (Utf8Iterator c = it; c.str < e.str; c.step()) {
      char32_t cp = 0;
      // Malformed text or a zero code point ends the measurement with the lines finished so far,
      // without the current one.
      if (c.peek(cp) != Utf8Iterator::Step::Ok || cp == 0) return result;
      if (cp == '\n' || cp == '\r') continue;
      width += letterGeometry(cp).advance.x;
    }
    result.w = std::max(result.w, width);
    result.h += lineH;
    it = e;
  }
  return result;
}

}  // namespace Vantor
