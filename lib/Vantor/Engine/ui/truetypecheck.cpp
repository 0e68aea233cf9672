#include "truetypecheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vantor::Detail {
namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;

  bool has(std::uint64_t at, std::uint64_t len) const { return at <= size && len <= size - at; }
  std::uint16_t u16(std::uint64_t at) const { return std::uint16_t(data[at] << 8 | data[at + 1]); }
  std::uint32_t u32(std::uint64_t at) const {
    return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
           std::uint32_t(data[at + 2]) << 8 | std::uint32_t(data[at + 3]);
  }
};

struct Table {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool found           = false;
};

// The parser takes the first directory entry with a matching tag, so this does the same.
Table findTable(const Reader& r, std::uint16_t numTables, const char* tag) {
  for (std::uint32_t i = 0; i < numTables; ++i) {
    const std::uint64_t rec = 12 + 16 * std::uint64_t(i);
    if (std::memcmp(r.data + rec, tag, 4) == 0) return Table{r.u32(rec + 8), r.u32(rec + 12), true};
  }
  return Table{};
}

bool inside(const Reader& r, const Table& t, std::uint32_t minLength) {
  return t.found && t.length >= minLength && r.has(t.offset, t.length);
}

// The character map the parser chooses: a Microsoft Unicode map (BMP or full) or a Unicode one.
bool checkCmap(const Reader& r, const Table& cmap) {
  if (!inside(r, cmap, 4)) return false;
  const std::uint16_t count = r.u16(cmap.offset + 2);
  if (!r.has(cmap.offset + 4, 8 * std::uint64_t(count))) return false;
  // Like the parser, the last record of a wanted kind wins, and the offset wraps at 32 bits.
  std::uint64_t chosen = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t rec      = cmap.offset + 4 + 8 * std::uint64_t(i);
    const std::uint16_t platform = r.u16(rec);
    const std::uint16_t encoding = r.u16(rec + 2);
    const bool msUnicode         = platform == 3 && (encoding == 1 || encoding == 10);
    if (msUnicode || platform == 0) chosen = std::uint32_t(cmap.offset + r.u32(rec + 4));
  }
  if (chosen == 0 || !r.has(chosen, 4)) return false;
  const std::uint16_t format = r.u16(chosen);
  std::uint64_t length       = 0;
  std::uint64_t least        = 0;
  switch (format) {
    case 0:
      length = r.u16(chosen + 2);
      least  = 6 + 256;
      break;
    case 4:
      length = r.u16(chosen + 2);
      least  = 14;
      if (r.has(chosen, least) && length >= least)
        least += 8 * std::uint64_t(r.u16(chosen + 6) >> 1) + 2;  // four arrays of segCount words, one pad
      break;
    case 6:
      length = r.u16(chosen + 2);
      least  = 10;
      if (r.has(chosen, least) && length >= least) least += 2 * std::uint64_t(r.u16(chosen + 8));
      break;
    case 12:
    case 13:
      if (!r.has(chosen, 16)) return false;
      length = r.u32(chosen + 4);
      least  = 16 + 12 * std::uint64_t(r.u32(chosen + 12));
      break;
    default:
      return false;  // formats the parser cannot map
  }
  return length >= least && r.has(chosen, length);
}

}  // namespace

bool isUsableTrueType(const std::uint8_t* data, std::size_t size) {
  const Reader r{data, size};
  if (data == nullptr || !r.has(0, 12)) return false;
  const std::uint32_t tag = r.u32(0);
  if (tag != 0x00010000u && tag != 0x74727565u)  // 1.0 or 'true': TrueType outlines
    return false;
  const std::uint16_t numTables = r.u16(4);
  if (!r.has(12, 16 * std::uint64_t(numTables))) return false;
  // A table that does not fit means a cut or corrupted file, even when it is one the parser reads late
  // (kerning) or never.
  for (std::uint32_t i = 0; i < numTables; ++i) {
    const std::uint64_t rec = 12 + 16 * std::uint64_t(i);
    if (!r.has(r.u32(rec + 8), r.u32(rec + 12))) return false;
  }

  const Table head = findTable(r, numTables, "head");
  const Table hhea = findTable(r, numTables, "hhea");
  const Table hmtx = findTable(r, numTables, "hmtx");
  const Table maxp = findTable(r, numTables, "maxp");
  const Table loca = findTable(r, numTables, "loca");
  const Table glyf = findTable(r, numTables, "glyf");
  const Table cmap = findTable(r, numTables, "cmap");
  if (!inside(r, head, 54) || !inside(r, hhea, 36) || !inside(r, maxp, 6) || !inside(r, glyf, 0) ||
      !inside(r, loca, 0) || !inside(r, hmtx, 0) || !checkCmap(r, cmap))
    return false;

  const std::uint64_t numGlyphs    = r.u16(maxp.offset + 4);
  const std::uint64_t longMetrics  = r.u16(hhea.offset + 34);
  const std::uint16_t locFormat    = r.u16(head.offset + 50);
  const std::uint64_t shortMetrics = numGlyphs > longMetrics ? numGlyphs - longMetrics : 0;
  if (locFormat > 1) return false;
  // The glyphs past the long metrics take the advance of the last one: with glyphs and none of
  // them, the parser would read the record before the table.
  if (numGlyphs > 0 && longMetrics == 0) return false;
  if (std::uint64_t(hmtx.length) < 4 * longMetrics + 2 * shortMetrics) return false;
  if (std::uint64_t(loca.length) < (numGlyphs + 1) * (locFormat == 0 ? 2u : 4u)) return false;
  return true;
}

}  // namespace Vantor::Detail

namespace Vantor::Detail {
namespace {

constexpr int kMaxCompositeDepth      = 8;
constexpr int kMaxCompositeComponents = 1024;
// How far from the origin a placed component may reach: the parser stores outline points in 32-bit
// integers after the float transform of each composite level, and a point past this range would
// not fit (an outline's own points are 16-bit, so they reach at most 32768).
constexpr double kMaxComponentReach = 1.0e9;

double f2dot14(const Reader& r, std::uint64_t at) { return double(std::int16_t(r.u16(at))) / 16384.0; }

bool glyphRange(const GlyphTables& t, std::uint32_t glyph, std::uint64_t& begin, std::uint64_t& end) {
  const Reader r{t.data, t.size};
  if (glyph >= t.numGlyphs) return false;
  if (t.locFormat == 0) {
    begin = 2 * std::uint64_t(r.u16(t.loca + 2 * std::uint64_t(glyph)));
    end   = 2 * std::uint64_t(r.u16(t.loca + 2 * std::uint64_t(glyph) + 2));
  } else {
    begin = r.u32(t.loca + 4 * std::uint64_t(glyph));
    end   = r.u32(t.loca + 4 * std::uint64_t(glyph) + 4);
  }
  return begin <= end && end <= t.glyfLength;
}

bool simpleGlyphOk(const Reader& r, std::uint64_t at, std::uint64_t end, int contours) {
  const std::uint64_t endPts = at + 10;
  if (endPts + 2 * std::uint64_t(contours) + 2 > end) return false;
  std::int32_t last = -1, beforeLast = -1;
  for (int i = 0; i < contours; ++i) {
    const std::int32_t e = r.u16(endPts + 2 * std::uint64_t(i));
    if (e <= last) return false;  // the reader walks contours in order
    beforeLast = last;
    last       = e;
  }
  // A contour that starts off the curve makes the reader look at the point after its first; when
  // that first point is the glyph's last, the look goes past the points it allocated.
  const bool lastPointStartsContour = beforeLast == last - 1;
  const std::uint64_t points = std::uint64_t(last) + 1;
  std::uint64_t p            = endPts + 2 * std::uint64_t(contours);
  p += 2 + r.u16(p);  // instructions
  if (p > end) return false;
  // Flags, with their repeat counts as the reader takes them: a repeat runs over the point count.
  std::uint64_t xBytes = 0, yBytes = 0;
  std::uint8_t flags   = 0;
  unsigned repeat      = 0;
  for (std::uint64_t i = 0; i < points; ++i) {
    if (repeat == 0) {
      if (p >= end) return false;
      flags = r.data[p++];
      if (flags & 8) {
        if (p >= end) return false;
        repeat = r.data[p++];
      }
    } else {
      --repeat;
    }
    if (i + 1 == points && lastPointStartsContour && !(flags & 1)) return false;
    xBytes += (flags & 2) ? 1 : (flags & 16) ? 0 : 2;
    yBytes += (flags & 4) ? 1 : (flags & 32) ? 0 : 2;
  }
  return p + xBytes + yBytes <= end;
}

// `reach` receives how far from the origin the glyph's points may lie.
bool glyphOk(const GlyphTables& t, std::uint32_t glyph, int depth, int& components, double& reach) {
  std::uint64_t begin = 0, end = 0;
  if (!glyphRange(t, glyph, begin, end)) return false;
  reach = 32768.0;
  if (begin == end) return true;  // no outline
  const Reader r{t.data, t.size};
  const std::uint64_t at = std::uint64_t(t.glyf) + begin;
  const std::uint64_t to = std::uint64_t(t.glyf) + end;
  if (to - at < 10) return false;
  const auto contours = std::int16_t(r.u16(at));
  if (contours > 0) return simpleGlyphOk(r, at, to, contours);
  if (contours == 0) return true;
  if (depth >= kMaxCompositeDepth) return false;
  std::uint64_t p = at + 10;
  for (bool more = true; more;) {
    if (++components > kMaxCompositeComponents || p + 4 > to) return false;
    const std::uint16_t flags = r.u16(p);
    const std::uint16_t child = r.u16(p + 2);
    p += 4;
    if (!(flags & 2)) return false;  // point matching: the reader cannot place such a component
    if (p + ((flags & 1) ? 4 : 2) > to) return false;
    // The component's offset and its 2 x 2 matrix, as the parser reads them.
    double e = 0, f = 0, a = 1, b = 0, c = 0, d = 1;
    if (flags & 1) {
      e = std::int16_t(r.u16(p));
      f = std::int16_t(r.u16(p + 2));
      p += 4;
    } else {
      e = std::int8_t(r.data[p]);
      f = std::int8_t(r.data[p + 1]);
      p += 2;
    }
    const std::uint64_t scaleBytes = (flags & (1 << 3)) ? 2 : (flags & (1 << 6)) ? 4 : (flags & (1 << 7)) ? 8 : 0;
    if (p + scaleBytes > to) return false;
    if (scaleBytes == 2) {
      a = d = f2dot14(r, p);
    } else if (scaleBytes == 4) {
      a = f2dot14(r, p);
      d = f2dot14(r, p + 2);
    } else if (scaleBytes == 8) {
      a = f2dot14(r, p);
      b = f2dot14(r, p + 2);
      c = f2dot14(r, p + 4);
      d = f2dot14(r, p + 6);
    }
    p += scaleBytes;
    double childReach = 0;
    if (!glyphOk(t, child, depth + 1, components, childReach)) return false;
    // The parser scales each axis once more by its column's length.
    const double m = std::sqrt(a * a + b * b), n = std::sqrt(c * c + d * d);
    const double x = m * ((std::fabs(a) + std::fabs(c)) * childReach + std::fabs(e));
    const double y = n * ((std::fabs(b) + std::fabs(d)) * childReach + std::fabs(f));
    if (std::max(x, y) > kMaxComponentReach) return false;
    reach = std::max(reach, std::max(x, y));
    more  = (flags & (1 << 5)) != 0;
  }
  return true;
}

}  // namespace

GlyphTables glyphTablesOf(const std::uint8_t* data, std::size_t size) {
  GlyphTables t;
  const Reader r{data, size};
  if (!isUsableTrueType(data, size)) return t;
  const std::uint16_t numTables = r.u16(4);
  const Table head              = findTable(r, numTables, "head");
  const Table maxp              = findTable(r, numTables, "maxp");
  const Table loca              = findTable(r, numTables, "loca");
  const Table glyf              = findTable(r, numTables, "glyf");
  t.data                        = data;
  t.size                        = size;
  t.loca                        = loca.offset;
  t.glyf                        = glyf.offset;
  t.glyfLength                  = glyf.length;
  t.numGlyphs                   = r.u16(maxp.offset + 4);
  t.locFormat                   = r.u16(head.offset + 50);
  return t;
}

bool isReadableGlyph(const GlyphTables& t, std::uint32_t glyph) {
  if (t.data == nullptr) return false;
  int components = 0;
  double reach   = 0;
  return glyphOk(t, glyph, 0, components, reach);
}

bool isSafeCharacterLookup(const std::uint8_t* data, std::size_t size, std::uint32_t indexMap,
                           std::uint32_t codePoint) {
  const Reader r{data, size};
  const auto ok = [&](std::uint64_t at) { return r.has(at, 2); };
  if (!ok(indexMap)) return false;
  if (r.u16(indexMap) != 4) return true;
  if (!r.has(indexMap, 14)) return false;
  if (codePoint > 0xFFFF) return true;
  // The same words the parser reads, with its 32-bit unsigned offsets and 16-bit item index.
  const std::uint32_t segCount      = std::uint32_t(r.u16(indexMap + 6) >> 1);
  std::uint32_t searchRange         = std::uint32_t(r.u16(indexMap + 8) >> 1);
  std::uint32_t entrySelector       = r.u16(indexMap + 10);
  const std::uint32_t rangeShift    = std::uint32_t(r.u16(indexMap + 12) >> 1);
  const std::uint32_t endCount      = indexMap + 14;
  std::uint32_t search              = endCount;
  if (!ok(search + rangeShift * 2)) return false;
  if (codePoint >= r.u16(search + rangeShift * 2)) search += rangeShift * 2;
  search -= 2;
  // Each step halves the range, so more than 16 steps only re-read the same word.
  for (; entrySelector != 0; --entrySelector) {
    searchRange >>= 1;
    if (!ok(std::uint32_t(search + searchRange * 2))) return false;
    if (codePoint > r.u16(std::uint32_t(search + searchRange * 2))) search += searchRange * 2;
    if (searchRange == 0) break;
  }
  search += 2;
  const auto item          = std::uint16_t((search - endCount) >> 1);
  const std::uint32_t cStart = indexMap + 14 + segCount * 2 + 2 + 2u * item;
  const std::uint32_t cLast  = endCount + 2u * item;
  if (!ok(cStart) || !ok(cLast)) return false;
  const std::uint32_t first = r.u16(cStart), last = r.u16(cLast);
  if (codePoint < first || codePoint > last) return true;
  const std::uint32_t cOffset = indexMap + 14 + segCount * 6 + 2 + 2u * item;
  if (!ok(cOffset)) return false;
  const std::uint32_t offset = r.u16(cOffset);
  if (offset == 0) return ok(indexMap + 14 + segCount * 4 + 2 + 2u * item);
  return ok(std::uint32_t(offset + (codePoint - first) * 2 + indexMap + 14 + segCount * 6 + 2 + 2u * item));
}

}  // namespace Vantor::Detail
