/*
 * Decodes UTF-8 one code point at a time and finds where lines of text break. Everything rests on
 * peek, which reports a code point and its byte length without moving; callers add that length
 * only on Ok.
 */
#include "utf8iterator.h"

#include <Vantor/ui/font.h>

#include <cstring>

namespace Vantor {

Utf8Iterator::Utf8Iterator(const char* text)
    : Utf8Iterator(text, text == nullptr ? 0 : std::strlen(text)) {}

Utf8Iterator::Utf8Iterator(const char* text, std::size_t size)
    : str(reinterpret_cast<const std::uint8_t*>(text)), beg(str), end(str == nullptr ? nullptr : str + size) {}

Utf8Iterator::Step Utf8Iterator::peek(char32_t& cp) const {
  std::size_t length = 0;
  return peek(cp, length);
}

Utf8Iterator::Step Utf8Iterator::peek(char32_t& cp, std::size_t& length) const {
  cp     = 0;
  length = 0;
  if (str >= end) return Step::End;
  const std::uint8_t lead = str[0];
  std::size_t n           = 0;
  char32_t value          = 0;
  if (lead < 0x80) {
    n     = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    n     = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n     = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    n     = 4;
    value = lead & 0x07;
  } else {
    return Step::Malformed;
  }
  if (std::size_t(end - str) < n) return Step::Cut;
  // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
  for (std::size_t i = 1; i < n; ++i) value = value << 6 | (str[i] & 0x3F);
  cp     = value;
  length = n;
  return Step::Ok;
}

void Utf8Iterator::step() {
  char32_t cp        = 0;
  std::size_t length = 0;
  if (peek(cp, length) == Step::Ok) str += length;
}

Utf8Iterator Utf8Iterator::at(const std::uint8_t* p) const {
  Utf8Iterator it = *this;
  it.str          = p;
  return it;
}

Utf8Iterator Utf8Iterator::advanceByWord(int& x, int w, const Font& fnt) const {
  Utf8Iterator it = *this;
  char32_t cp     = 0;
  std::size_t len = 0;
  while (it.peek(cp, len) == Step::Ok && !isSeparator(cp)) {
    const auto& g = fnt.letterGeometry(cp);
    // The letter's right edge must stay strictly below w: a letter ending at 10 does not fit a
    // width of 10.
    if (!(x + g.dpos.x + g.size.w < w)) break;
    x += g.advance.x;
    it.str += len;
  }
  return it;
}

Utf8Iterator Utf8Iterator::advanceByLine(int& x, int w, const Font& fnt) const {
  Utf8Iterator it = *this;
  int words       = 0;
  while (true) {
    const std::uint8_t* wordStart = it.str;
    it                            = it.advanceByWord(x, w, fnt);
    ++words;
    if (words > 1 && x >= w) return at(wordStart);

    char32_t cp                 = 0;
    std::size_t len             = 0;
    const Step st               = it.peek(cp, len);
    // Cut bytes are consumed with the text, while a malformed byte stays at the returned position,
    // where the next peek reports it again.
    if (st == Step::End || st == Step::Cut) return at(end);
    if (st == Step::Malformed) return at(it.str);
    if (cp == 0 || cp == '\n') return at(it.str + len);

    const auto& g     = fnt.letterGeometry(cp);
    const bool fits   = x + g.dpos.x + g.size.w < w;
    // The first letter of a line is taken even if it is too wide; otherwise the line would end
    // where it began and a loop over lines would make no progress.
    const bool nothingTaken = words == 1 && it.str == wordStart;
    if (!fits && !nothingTaken) return at(it.str);
    x += g.advance.x;
    it.str += len;
  }
}

}  // namespace Vantor
