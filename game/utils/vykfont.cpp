/*
 * Measures and draws text from a glyph table and one texture, one glyph per byte. setScale() fixes
 * the line height and advance() the width of each byte; measuring and drawing share both, so their
 * results agree. Wrapped text runs through processText(), which gets each line's end from
 * getLine() and draws only when it has a painter. Positions are summed in 64 bits and narrowed at
 * the end.
 */
#include "vykfont.h"

#include "resources.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <skarda/font.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint8_t kLineBreak = '\n';
constexpr uint8_t kSpace     = ' ';
// Codes the glyph table does not hold still take room, so a missing glyph shows as a gap.
constexpr int kMissingAdvance = 10;

const uint8_t* bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// The text ends at its first NUL or at the end of the view.
const uint8_t* textEnd(std::string_view s) {
  // memchr must not be given the null pointer an empty view may carry.
  const void* nul = s.empty() ? nullptr : std::memchr(s.data(), 0, s.size());
  return nul != nullptr ? static_cast<const uint8_t*>(nul) : bytes(s) + s.size();
}

int toInt(int64_t v) {
  return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

VykFont::VykFont() : pfnt(std::make_shared<skarda::Font>()) {
  pfnt->height = 16;
}

VykFont::VykFont(skarda::Read* glyphs, std::string_view texture, const Vantor::Color& color)
    : pfnt(std::make_shared<skarda::Font>()), color(color) {
  pfnt->load(glyphs);
  tex = Resources::loadTexture(texture, false);
  // Needs the table's height, so it has to come after the load.
  setScale(1.f);
}

VykFont::VykFont(skarda::Font table, const Vantor::Texture2d* texture, const Vantor::Color& color)
    : pfnt(std::make_shared<skarda::Font>(std::move(table))), tex(texture), color(color) {
  setScale(1.f);
}

// The line height drops fractions and is at least 1: height 16 at scale 1.3 gives 20, at scale 0
// it gives 1.
void VykFont::setScale(float s) {
  scale = s;
  // A glyph file's height is any 32-bit value and the scale any float: the line height is held to
  // what pixelSize() can return as an int.
  float h = std::max(1.f, s * float(pfnt->height));
  // The negated test would catch NaN as well. 2147483520 is the largest float below 2^31, so the
  // cast still fits an int.
  if (!(h <= 2147483520.f)) h = std::isnan(h) ? 1.f : 2147483520.f;
  fntHeight = uint32_t(h);
}

int VykFont::advance(uint8_t c) const {
  if (c >= pfnt->glyphs.size()) return kMissingAdvance;
  // A scale from outside could push the product out of range; it is held to a sane advance.
  const float a = float(pfnt->glyphs[c].width) * scale;
  // NaN would pass through the clamp, and casting it to int is undefined.
  if (std::isnan(a)) return 0;
  return int(std::clamp(a, -65536.f, 65536.f));
}

// Needs a texture: both drawText() overloads check for one before they get here.
void VykFont::drawGlyph(Vantor::Painter& p, int64_t x, int64_t top, uint8_t c) const {
  if (c >= pfnt->glyphs.size()) return;
  constexpr int64_t lo = std::numeric_limits<int>::min() / 2, hi = std::numeric_limits<int>::max() / 2;
  // Positions beyond half the int range are skipped, so that adding the glyph's width or height to
  // them cannot overflow an int.
  if (x < lo || x > hi || top < lo || top > hi || fntHeight > uint32_t(hi)) return;
  const skarda::FontGlyph& g = pfnt->glyphs[c];
  const float tw = float(tex->w()), th = float(tex->h());
  // The table's coordinates are fractions of the texture: 0.25 on a width of 256 is pixel 64.
  p.drawRect(int(x), int(top), advance(c), int(fntHeight), g.uv[0].x * tw, g.uv[0].y * th, g.uv[1].x * tw,
             g.uv[1].y * th);
}

// Draws a single line whose lower edge is y. A line break has no effect here; its byte is treated
// like any other.
void VykFont::drawText(Vantor::Painter& p, int x, int y, std::string_view txt) const {
  if (tex == nullptr || txt.empty()) return;
  const Vantor::Brush saved = p.brush();
  p.setBrush(Vantor::Brush(*tex, color, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
  const int64_t top = int64_t(y) - int64_t(fntHeight);
  int64_t px        = x;
  for (const uint8_t *i = bytes(txt), *e = textEnd(txt); i != e; ++i) {
    drawGlyph(p, px, top, *i);
    px += advance(*i);
  }
  p.setBrush(saved);
}

void VykFont::drawText(Vantor::Painter& p, int bx, int by, int bw, int bh, std::string_view txt,
                       Vantor::AlignFlag align, int firstLine) const {
  if (tex == nullptr || txt.empty()) return;
  const Vantor::Brush saved = p.brush();
  p.setBrush(Vantor::Brush(*tex, color, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
  processText(&p, bx, by, bw, bh, txt, align, firstLine);
  p.setBrush(saved);
}

Vantor::Size VykFont::textSize(std::string_view txt) const {
  if (txt.empty()) return Vantor::Size(0, 0);
  return textSize(bytes(txt), bytes(txt) + txt.size());
}

Vantor::Size VykFont::textSize(const char* b, const char* e) const {
  return textSize(reinterpret_cast<const uint8_t*>(b), reinterpret_cast<const uint8_t*>(e));
}

// Measures without wrapping and does not stop at a NUL. Lines are counted from 1, so a break at
// the end adds an empty line to the height.
Vantor::Size VykFont::textSize(const uint8_t* b, const uint8_t* e) const {
  int64_t widest = 0, line = 0, lines = 1;
  bool lineStart = false;
  for (const uint8_t* i = b; i != e; ++i) {
    if (*i == kLineBreak) {
      widest    = std::max(widest, line);
      line      = 0;
      lineStart = true;
      ++lines;
      continue;
    }
    // The indent after a break is not part of the next line.
    if (lineStart && *i == kSpace) continue;
    lineStart = false;
    line += advance(*i);
  }
  widest = std::max(widest, line);
  return Vantor::Size(toInt(widest), toInt(lines * int64_t(fntHeight)));
}

Vantor::Size VykFont::textSize(int bw, std::string_view txt) const {
  if (tex == nullptr || txt.empty()) return Vantor::Size(0, 0);
  // No painter means measuring only, and a box height of 0 means no limit, so all lines count.
  return processText(nullptr, 0, 0, bw, 0, txt, Vantor::NoAlign, 0);
}

int32_t VykFont::lineCount(int bw, std::string_view txt) const {
  if (fntHeight == 0) return 0;
  // processText() adds one line height per line, so the division gives the number of lines.
  return int32_t(int64_t(textSize(bw, txt).h) / int64_t(fntHeight));
}

// A word includes the spaces before it, counted apart from its letters, so getLine() can weigh the
// gap and the word together. At a break or the end it is empty and does not advance.
VykFont::Word VykFont::getWord(const uint8_t* pos, const uint8_t* end) const {
  Word w;
  w.end = pos;
  if (pos == end || *pos == kLineBreak) return w;
  const int spaceAdvance = advance(kSpace);
  while (w.end != end && *w.end == kSpace) {
    w.space += spaceAdvance;
    ++w.end;
  }
  while (w.end != end && *w.end != kLineBreak && *w.end != kSpace) {
    w.width += advance(*w.end);
    ++w.end;
  }
  return w;
}

// The first word is taken even when it is wider than bw; otherwise the line would be empty and
// processText() would never get past it. With bw 100, a word of 40, a gap of 10 and a word of 45
// fit at 95; another gap of 10 and word of 20 go to the next line.
const uint8_t* VykFont::getLine(const uint8_t* pos, const uint8_t* end, int bw) const {
  const Word first = getWord(pos, end);
  int64_t total    = first.width + first.space;
  const uint8_t* p = first.end;
  while (p != end && *p != kLineBreak) {
    const Word next = getWord(p, end);
    if (total + next.space + next.width > int64_t(bw)) break;
    total += next.space + next.width;
    p = next.end;
  }
  return p;
}

Vantor::Size VykFont::processText(Vantor::Painter* p, int bx, int by, int bw, int bh, std::string_view txt,
                                  Vantor::AlignFlag align, int firstLine) const {
  const uint8_t* pos = bytes(txt);
  const uint8_t* end = textEnd(txt);
  if (pos == end) return Vantor::Size(0, 0);

  const int64_t lineH = fntHeight;
  // As in the single-line drawText(), by is the lower edge of the first line shown.
  int64_t top = int64_t(by) - lineH, height = 0, widest = 0;
  while (true) {
    const uint8_t* lineEnd = getLine(pos, end, bw);
    const int64_t width    = textSize(pos, lineEnd).w;
    const uint8_t* next    = lineEnd;
    // Just one break is consumed, so a second one right after it yields an empty line.
    if (next != end && *next == kLineBreak) ++next;
    while (next != end && *next == kSpace) ++next;

    // Skipped lines use up neither height nor position: the first line shown starts at the top of
    // the box.
    if (firstLine > 0) {
      --firstLine;
    } else {
      // A line that does not fit whole is left out: with bh 50 and a line height of 16, three
      // lines take 48 and a fourth would need 64.
      if (bh > 0 && height + lineH > int64_t(bh)) break;
      widest    = std::max(widest, width);
      int64_t x = bx;
      // Right alignment wins when both flags are set. A line wider than the box gives a negative
      // offset and sticks out on the left, or on both sides when centred.
      if ((align & Vantor::AlignRight) != 0)
        x = int64_t(bx) + bw - width;
      else if ((align & Vantor::AlignHCenter) != 0)
        x = int64_t(bx) + (int64_t(bw) - width) / 2;
      if (p != nullptr) {
        for (const uint8_t* i = pos; i != lineEnd; ++i) {
          drawGlyph(*p, x, top, *i);
          x += advance(*i);
        }
      }
      top += lineH;
      height += lineH;
    }
    // A break at the very end adds no empty line here, unlike in the unwrapped textSize().
    if (next == end) break;
    pos = next;
  }
  return Vantor::Size(toInt(widest), toInt(height));
}
