#include "textmodel.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Vantor {
namespace {

// One step of a walk over [p, end), p < end.
struct Code {
  enum Kind : std::uint8_t {
    Ok,         // a code point
    Malformed,  // a byte that starts no sequence, or a sequence broken by a line feed: one byte
    Cut,        // a sequence that runs past the end: the rest of the range
  };
  char32_t cp     = 0;
  std::size_t len = 1;
  Kind kind       = Ok;
};

// By the lead byte alone; continuation bytes are taken as they come, except that a line feed never
// becomes part of a sequence, so the index and the walks agree on where lines end.
Code decode(const char* p, const char* end) {
  const auto b = static_cast<unsigned char>(*p);
  if (b < 0x80) return Code{b, 1, Code::Ok};
  std::size_t n = 0;
  char32_t v    = 0;
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    v = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    v = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    v = b & 0x07;
  } else {
    return Code{0, 1, Code::Malformed};
  }
  const auto avail = std::size_t(end - p);
  for (std::size_t k = 1; k < std::min(n, avail); ++k)
    if (p[k] == '\n') return Code{0, 1, Code::Malformed};
  if (n > avail) return Code{0, avail, Code::Cut};
  for (std::size_t k = 1; k < n; ++k) v = v << 6 | (static_cast<unsigned char>(p[k]) & 0x3F);
  return Code{v, n, Code::Ok};
}

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Truncated toward zero; values beyond the int range (or NaN) give the nearest bound (0 for NaN),
// so that odd pixel sizes cannot make a conversion undefined.
int truncInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int(v);
}

}  // namespace

TextModel::TextModel() = default;

TextModel::TextModel(const char* str) {
  setText(str);
}

TextModel::TextModel(const TextModel& other) : sz(other.sz), txt(other.txt), fnt(other.fnt) {
  buildIndex();
}

TextModel::TextModel(TextModel&& other) noexcept
    : sz(other.sz), txt(std::move(other.txt)), line(std::move(other.line)), fnt(std::move(other.fnt)) {
  // The moved buffer keeps its address, so the index moves with it.
  other.line.clear();
  other.txt.clear();
  other.sz.actual = false;
}

TextModel& TextModel::operator=(const TextModel& other) {
  if (this == &other) return *this;
  txt = other.txt;
  fnt = other.fnt;
  sz  = other.sz;
  buildIndex();
  return *this;
}

TextModel& TextModel::operator=(TextModel&& other) noexcept {
  if (this == &other) return *this;
  txt  = std::move(other.txt);
  line = std::move(other.line);
  fnt  = std::move(other.fnt);
  sz   = other.sz;
  other.line.clear();
  other.txt.clear();
  other.sz.actual = false;
  return *this;
}

TextModel::~TextModel() = default;

void TextModel::setText(const char* str) {
  if (str == nullptr) str = "";
  const std::size_t n = std::strlen(str);
  std::vector<char> next(str, str + n + 1);
  txt.swap(next);
  changed();
}

const char* TextModel::c_str() const {
  return txt.empty() ? "" : txt.data();
}

std::size_t TextModel::size() const {
  return txt.empty() ? 0 : txt.size() - 1;
}

void TextModel::setFont(const Font& f) {
  fnt       = f;
  sz.actual = false;
}

void TextModel::changed() {
  buildIndex();
  sz.actual = false;
}

// A line feed is always a code point of its own (see decode), so splitting at every line-feed byte
// is the same as splitting at the line-feed code points, and no entry is left unfilled.
void TextModel::buildIndex() {
  line.clear();
  if (txt.empty()) return;
  const std::size_t n = size();
  const char* b       = txt.data();
  const char* end     = b + n;
  line.resize(std::size_t(std::count(b, end, '\n')) + 1);
  const char* start = b;
  std::size_t k     = 0;
  while (const void* lf = std::memchr(start, '\n', std::size_t(end - start))) {
    const char* at = static_cast<const char*>(lf);
    line[k++]      = Line{start, std::size_t(at - start)};
    start          = at + 1;
  }
  line[k] = Line{start, std::size_t(end - start)};
}

void TextModel::implReplace(std::size_t from, std::size_t to, const char* str) {
  if (str == nullptr) str = "";
  const std::size_t n = std::strlen(str);
  // The text may come from this model itself; copy it before the buffer moves.
  std::string own;
  if (!txt.empty() && str >= txt.data() && str < txt.data() + txt.size()) {
    own.assign(str, n);
    str = own.c_str();
  }
  txt.erase(txt.begin() + std::ptrdiff_t(from), txt.begin() + std::ptrdiff_t(to));
  txt.insert(txt.begin() + std::ptrdiff_t(from), str, str + n);
  changed();
}

void TextModel::insert(const char* str, Cursor where) {
  if (txt.empty()) {
    setText(str);
    return;
  }
  const std::size_t at = cursorCast(where);
  implReplace(at, at, str);
}

void TextModel::erase(Cursor a, Cursor b) {
  if (line.empty()) return;
  std::size_t x = cursorCast(a), y = cursorCast(b);
  if (x == y) return;
  if (x > y) std::swap(x, y);
  txt.erase(txt.begin() + std::ptrdiff_t(x), txt.begin() + std::ptrdiff_t(y));
  changed();
}

void TextModel::erase(Cursor c, std::size_t n) {
  erase(c, advance(c, std::int32_t(n)));
}

void TextModel::replace(const char* str, Cursor a, Cursor b) {
  if (txt.empty()) {
    setText(str);
    return;
  }
  std::size_t x = cursorCast(a), y = cursorCast(b);
  if (x > y) std::swap(x, y);
  implReplace(x, y, str);
}

void TextModel::fetch(Cursor a, Cursor b, std::string& out) const {
  if (line.empty()) return;
  std::size_t x = cursorCast(a), y = cursorCast(b);
  if (x == y) return;
  if (x > y) std::swap(x, y);
  out.assign(txt.data() + x, y - x);
}

void TextModel::fetch(Cursor a, Cursor b, char* out) const {
  if (line.empty()) return;
  std::size_t x = cursorCast(a), y = cursorCast(b);
  if (x == y) return;
  if (x > y) std::swap(x, y);
  std::memcpy(out, txt.data() + x, y - x);
}

std::size_t TextModel::stepForward(std::size_t i) const {
  const std::size_t n = size();
  if (i >= n) return n;
  const char* b = txt.data();
  // A cut sequence is the rest of the text, so the end stays reachable.
  return i + decode(b + i, b + n).len;
}

// Back over at most three continuation bytes to a lead byte whose sequence reaches i; anything else
// (stray continuation bytes, bytes that start no sequence) is a step of one byte, as it is forwards.
std::size_t TextModel::stepBack(std::size_t i) const {
  if (i == 0) return 0;
  const char* b = txt.data();
  std::size_t q = i - 1;
  for (int k = 0; k < 3 && q > 0 && isContinuation(b[q]); ++k) --q;
  if (q + 1 == i) return q;
  const Code c = decode(b + q, b + size());
  if (c.kind != Code::Malformed && q + c.len >= i) return q;
  return i - 1;
}

TextModel::Cursor TextModel::advance(Cursor c, std::int32_t n) const {
  if (line.empty()) return invalidCursor;
  std::size_t pos = cursorCast(c);
  if (n > 0) {
    for (std::int64_t k = 0; k < n && pos < size(); ++k) pos = stepForward(pos);
  } else if (n < 0) {
    for (std::int64_t k = 0; k < -std::int64_t(n) && pos > 0; ++k) pos = stepBack(pos);
  }
  return cursorCast(pos);
}

// A cursor past its line runs on into the next ones; anything past the text stops at its end.
std::size_t TextModel::cursorCast(Cursor c) const {
  if (line.empty()) return 0;
  if (c.line >= line.size()) return size();
  const std::size_t start = lineStart(c.line);
  const std::size_t room  = size() - start;
  return start + std::min(c.offset, room);
}

TextModel::Cursor TextModel::cursorCast(std::size_t i) const {
  if (line.empty() || i > size()) return invalidCursor;
  // The last line starting at or before i; lines follow each other with one line feed between,
  // so it holds i (an index on a line feed is the end of its line).
  std::size_t lo = 0, hi = line.size();
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (lineStart(mid) <= i)
      lo = mid;
    else
      hi = mid;
  }
  return Cursor{lo, i - lineStart(lo)};
}

bool TextModel::isValid(Cursor c) const {
  return c.line < line.size() && c.offset <= line[c.line].size;
}

TextModel::Cursor TextModel::clamp(const Cursor& c) const {
  if (line.empty()) return Cursor{0, 0};
  const std::size_t l = std::min(c.line, line.size() - 1);
  return Cursor{l, std::min(c.offset, line[l].size)};
}

TextModel::Cursor TextModel::charAt(std::size_t i) const {
  std::size_t l = 0;
  while (l < line.size() && line[l].size < i) {
    i -= line[l].size;
    ++l;
  }
  return Cursor{l, i};
}

TextModel::Cursor TextModel::charAt(int x, int y) const {
  if (line.empty()) return Cursor{0, 0};
  // In float, as the pixel size is; a zero or odd size cannot reach past the last line.
  const float row     = float(std::max(y, 0)) / fnt.pixelSize();
  const float last    = float(line.size() - 1);
  const std::size_t l = !(row >= 0.f) ? 0 : row >= last ? line.size() - 1 : std::size_t(row);
  x                   = std::max(x, 0);

  const Line& ln  = line[l];
  const char* end = ln.txt + ln.size;
  int px          = 0;
  for (const char* p = ln.txt; p < end;) {
    const Code c = decode(p, end);
    // A cut sequence is measured as code point 0; a malformed byte has no advance.
    const int a =
        c.kind == Code::Malformed ? 0 : fnt.letterGeometry(c.kind == Code::Ok ? c.cp : U'\0').advance.x;
    if (px + a >= x) {
      const std::size_t at = std::size_t(p - ln.txt);
      return Cursor{l, px + a / 2 >= x ? at : at + c.len};
    }
    px += a;
    p += c.len;
  }
  return Cursor{l, ln.size};
}

Point TextModel::mapToCoords(Cursor c) const {
  if (c.line >= line.size() || c.offset > line[c.line].size) return Point{0, 0};
  const Line& ln  = line[c.line];
  const char* end = ln.txt + c.offset;
  int x           = 0;
  for (const char* p = ln.txt; p < end;) {
    const Code k = decode(p, end);
    if (k.kind == Code::Cut) break;
    if (k.kind == Code::Ok) x += fnt.letterGeometry(k.cp).advance.x;
    p += k.len;
  }
  return Point{x, truncInt(double(float(c.line) * fnt.pixelSize()))};
}

TextModel::Sz TextModel::calcSize(const Font& f) const {
  const int lineH = truncInt(double(f.pixelSize()));
  Sz r;
  if (txt.empty()) {
    r.sizeHint = Size(0, lineH);
    return r;
  }
  float x = 0, widest = 0;
  int ascent = 0, top = 0;
  const char* p   = txt.data();
  const char* end = p + size();
  while (p < end) {
    const Code c = decode(p, end);
    if (c.kind == Code::Cut) break;
    p += c.len;
    if (c.kind == Code::Malformed) continue;
    if (c.cp == '\n') {
      widest = std::max(widest, x);
      x      = 0;
      ascent = 0;
      top += lineH;
      continue;
    }
    const Font::LetterGeometry& g = f.letterGeometry(c.cp);
    ascent                        = std::max(ascent, -g.dpos.y);
    x += float(g.advance.x);
  }
  widest       = std::max(widest, x);
  r.sizeHint   = Size(truncInt(std::ceil(double(widest))), top + lineH);
  r.wrapHeight = top + ascent;
  return r;
}

void TextModel::calcSize() const {
  sz        = calcSize(fnt);
  sz.actual = true;
}

const Size& TextModel::sizeHint() const {
  if (!sz.actual) calcSize();
  return sz.sizeHint;
}

Size TextModel::wrapSize() const {
  if (!sz.actual) calcSize();
  return Size(sz.sizeHint.w, sz.wrapHeight);
}

void TextModel::paint(Painter& p, const Font& f, const Color& c, int x, int y) const {
  if (txt.empty()) return;
  const Brush saved = p.brush();
  const float ps    = f.pixelSize();
  float penX = float(x), penY = float(y);
  const char* s   = txt.data();
  const char* end = s + size();
  while (s < end) {
    const Code k = decode(s, end);
    if (k.kind == Code::Cut || (k.kind == Code::Ok && k.cp == 0)) break;
    s += k.len;
    if (k.kind == Code::Malformed) continue;
    if (k.cp == '\n') {
      penX = float(x);
      penY += ps;
      continue;
    }
    const Font::Letter& l = f.letter(k.cp, p);
    if (!l.view.isEmpty()) {
      p.setBrush(Brush(l.view, c, Painter::Alpha));
      p.drawRect(truncInt(double(penX + float(l.dpos.x))), truncInt(double(penY + float(l.dpos.y))),
                 l.view.w(), l.view.h());
    }
    penX += float(l.advance.x);
  }
  p.setBrush(saved);
}

void TextModel::drawCursor(Painter& p, int x, int y, Cursor c) const {
  Point at{0, 0};
  if (line.empty()) {
    if (!txt.empty() || c != Cursor{0, 0}) return;
  } else {
    if (!isValid(c)) return;
    at = mapToCoords(c);
  }
  const Brush saved = p.brush();
  p.setBrush(Brush(Color(0, 0, 1, 1), Painter::Alpha));
  p.drawRect(x + at.x, y + at.y, 3, truncInt(double(fnt.pixelSize())));
  p.setBrush(saved);
}

void TextModel::drawCursor(Painter& p, int x, int y, Cursor s, Cursor e) const {
  if (!isValid(s) || !isValid(e)) return;
  if (e.line < s.line) std::swap(s, e);
  const Brush saved = p.brush();
  p.setBrush(Brush(Color(0, 0, 1, 1), Painter::Alpha));
  const int h = truncInt(double(fnt.pixelSize()));
  if (s.line == e.line) {
    const Point a = mapToCoords(s), b = mapToCoords(e);
    p.drawRect(x + std::min(a.x, b.x), y + a.y, std::abs(a.x - b.x), h);
  } else {
    const Point a = mapToCoords(s);
    const Point z = mapToCoords(Cursor{s.line, line[s.line].size});
    p.drawRect(x + a.x, y + a.y, z.x - a.x, h);
    const Point b = mapToCoords(e);
    p.drawRect(x, y + b.y, b.x, h);
    for (std::size_t l = s.line + 1; l < e.line; ++l) {
      const Point w = mapToCoords(Cursor{l, line[l].size});
      p.drawRect(x, y + w.y, w.x, h);
    }
  }
  p.setBrush(saved);
}

}  // namespace Vantor
