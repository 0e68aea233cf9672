/*
 * Builds a TrueType font in memory, big-endian throughout, and finds tables in a finished one.
 * writeTrueType walks the glyphs once and fills glyf, loca, hmtx and the code point map in step,
 * so one glyph index holds in all of them. It then writes the headers with fixed values and the
 * face's measures, and joins all tables behind a directory.
 */
#include "truetypewriter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace vantor_kit {
namespace {

void put16(Bytes& b, int v) {
  b.push_back(std::uint8_t((v >> 8) & 0xFF));
  b.push_back(std::uint8_t(v & 0xFF));
}

void put32(Bytes& b, std::uint32_t v) {
  put16(b, int(v >> 16));
  put16(b, int(v & 0xFFFF));
}

Bytes outline(const TrueTypeGlyph& g) {
  // Raw data replaces the outline only; the glyph's advance and x0 still go into hmtx.
  if (!g.raw.empty()) return g.raw;
  // No bytes at all gives the glyph two equal loca offsets, the format's sign for a glyph without
  // an outline.
  if (g.shape == TrueTypeGlyph::Empty) return {};
  // Both shapes start at the lower left and go up first, so they run clockwise with y up, the
  // direction of a filled contour.
  std::vector<std::pair<int, int>> pts;
  if (g.shape == TrueTypeGlyph::Square)
    pts = {{g.x0, g.y0}, {g.x0, g.y1}, {g.x1, g.y1}, {g.x1, g.y0}};
  else
    pts = {{g.x0, g.y0}, {(g.x0 + g.x1) / 2, g.y1}, {g.x1, g.y0}};
  Bytes b;
  put16(b, 1);  // one contour
  put16(b, g.x0);
  put16(b, g.y0);
  put16(b, g.x1);
  put16(b, g.y1);
  put16(b, int(pts.size()) - 1);  // its last point
  put16(b, 0);                    // no instructions
  for (std::size_t i = 0; i < pts.size(); ++i) b.push_back(0x01);  // on curve, 16-bit deltas
  int last = 0;
  // Coordinates are stored as steps from the previous point, the first from 0: x values 50, 50,
  // 650, 650 become 50, 0, 600, 0.
  for (const auto& p : pts) put16(b, p.first - last), last = p.first;
  last = 0;
  for (const auto& p : pts) put16(b, p.second - last), last = p.second;
  // Keeps the next glyph on an even offset: a triangle takes 29 bytes and is padded to 30.
  if (b.size() % 2) b.push_back(0);
  return b;
}

Bytes cmapFormat4(const std::map<std::uint32_t, int>& map) {
  // One segment per code point. The map hands them over sorted, as format 4 needs for its binary
  // search.
  std::vector<std::pair<std::uint32_t, int>> segs(map.begin(), map.end());
  // The format demands a last segment ending at 0xFFFF; its delta of 1 wraps it round to glyph 0.
  segs.emplace_back(0xFFFF, 0);
  const int segCount = int(segs.size());
  // Finds the largest power of two not above segCount. Ten segments give 8 and selector 3, so the
  // three search fields become 16, 3 and 4.
  int searchRange = 1, entrySelector = 0;
  while (searchRange * 2 <= segCount) searchRange *= 2, ++entrySelector;
  Bytes sub;
  put16(sub, 4);
  // Length of the subtable: 16 bytes of single fields, and four arrays of two bytes per segment.
  put16(sub, 16 + 8 * segCount);
  put16(sub, 0);
  put16(sub, 2 * segCount);
  put16(sub, 2 * searchRange);
  put16(sub, entrySelector);
  put16(sub, 2 * segCount - 2 * searchRange);
  for (const auto& s : segs) put16(sub, int(s.first));  // end codes
  put16(sub, 0);
  for (const auto& s : segs) put16(sub, int(s.first));  // start codes
  // The reader adds the delta to the code point modulo 65536. 'A' (65) as glyph 1 stores 65472,
  // and 65 + 65472 wraps to 1.
  for (const auto& s : segs) put16(sub, s.first == 0xFFFF ? 1 : (s.second - int(s.first)) & 0xFFFF);
  for (std::size_t i = 0; i < segs.size(); ++i) put16(sub, 0);  // no range offsets
  Bytes b;
  put16(b, 0);
  put16(b, 1);
  put16(b, 3);
  put16(b, 1);
  // The subtable follows the 4-byte header and one 8-byte encoding record.
  put32(b, 12);
  b.insert(b.end(), sub.begin(), sub.end());
  return b;
}

}  // namespace

Bytes writeTrueType(const TrueTypeFace& face) {
  const int numGlyphs = int(face.glyphs.size()) + 1;
  std::map<std::uint32_t, int> cmap;
  Bytes glyf, loca, hmtx;
  put32(loca, 0);  // the empty .notdef: it starts and ends at 0
  put32(loca, 0);
  put16(hmtx, face.notdefAdvance);
  put16(hmtx, 0);
  for (std::size_t i = 0; i < face.glyphs.size(); ++i) {
    const TrueTypeGlyph& g = face.glyphs[i];
    const Bytes o          = outline(g);
    glyf.insert(glyf.end(), o.begin(), o.end());
    // The end of this glyph is also the start of the next, so loca holds one entry more than there
    // are glyphs.
    put32(loca, std::uint32_t(glyf.size()));
    put16(hmtx, g.advance);
    put16(hmtx, g.x0);
    // Index 0 belongs to .notdef, hence the + 1. An unmapped glyph still takes up its index, and
    // of two glyphs with one code point the later wins.
    if (g.codePoint != 0) cmap[std::uint32_t(g.codePoint)] = int(i) + 1;
  }

  Bytes head;
  put32(head, 0x00010000);
  put32(head, 0x00010000);
  put32(head, 0);
  put32(head, 0x5F0F3CF5);
  put16(head, 0);
  put16(head, face.unitsPerEm);
  for (int i = 0; i < 16; ++i) head.push_back(0);  // dates
  // The face's bounding box is made from its em, descender and ascender, not measured from the
  // outlines.
  put16(head, 0);
  put16(head, face.descender);
  put16(head, face.unitsPerEm);
  put16(head, face.ascender);
  put16(head, 0);  // mac style
  put16(head, 8);  // smallest size
  put16(head, 2);
  put16(head, 1);  // long loca
  put16(head, 0);

  Bytes hhea;
  put32(hhea, 0x00010000);
  put16(hhea, face.ascender);
  put16(hhea, face.descender);
  put16(hhea, face.lineGap);
  put16(hhea, 1000);
  for (int i = 0; i < 11; ++i) put16(hhea, i == 3 ? 1 : 0);  // caret slope rise 1
  put16(hhea, numGlyphs);

  Bytes maxp;
  put32(maxp, 0x00005000);
  put16(maxp, numGlyphs);

  // Listed in the order of their tags, which the table directory requires.
  const std::vector<std::pair<std::string, Bytes>> tables = {
      {"cmap", cmapFormat4(cmap)}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
      {"hmtx", hmtx},              {"loca", loca}, {"maxp", maxp}};
  Bytes out;
  put32(out, 0x00010000);
  put16(out, int(tables.size()));
  // The directory's search fields for seven tables: 4 * 16, the 2 of 4 = 2^2, and 112 - 64. They
  // must change if the list grows to eight.
  put16(out, 64);
  put16(out, 2);
  put16(out, int(tables.size()) * 16 - 64);
  std::uint32_t at = 12 + 16 * std::uint32_t(tables.size());
  for (const auto& t : tables) {
    out.insert(out.end(), t.first.begin(), t.first.end());
    put32(out, 0);
    put32(out, at);
    put32(out, std::uint32_t(t.second.size()));
    // Offsets advance by the padded length while the record keeps the true one: 30 bytes move the
    // next table by 32. The loop below must pad the same way.
    at += (std::uint32_t(t.second.size()) + 3) & ~3u;
  }
  for (const auto& t : tables) {
    out.insert(out.end(), t.second.begin(), t.second.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

TableSpan tableSpan(const Bytes& face, const char* tag) {
  const std::size_t rec = tableRecordOffset(face, tag);
  if (rec == 0) return {};
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t(face[at]) << 24 | std::uint32_t(face[at + 1]) << 16 | std::uint32_t(face[at + 2]) << 8 |
           std::uint32_t(face[at + 3]);
  };
  // A directory record holds tag, checksum, offset and length, four bytes each.
  return TableSpan{u32(rec + 8), u32(rec + 12)};
}

Bytes compositeGlyph(const std::vector<std::uint16_t>& children, std::uint16_t extraFlags) {
  Bytes b;
  // A contour count of -1 marks a composite; its box is left at 0.
  put16(b, -1);
  for (int i = 0; i < 4; ++i) put16(b, 0);
  for (std::size_t i = 0; i < children.size(); ++i) {
    // The flag for a further component is missing on the last one, which ends the list.
    const bool more = i + 1 < children.size();
    put16(b, int(0x0002 | (more ? 0x0020 : 0) | extraFlags));  // xy values, byte offsets
    put16(b, children[i]);
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

// Glyph indices follow the places in this list, from 'A' at 1 to 'x' at 9, so inserting a glyph
// shifts those behind it.
TrueTypeFace smallTestFace() {
  TrueTypeFace f;
  f.lineGap = 100;
  f.glyphs  = {
      {U'A', 500, TrueTypeGlyph::Square, 50, 0, 650, 700, {}},
      {U'g', 500, TrueTypeGlyph::Square, 0, -200, 400, 500, {}},
      {U'i', 250, TrueTypeGlyph::Triangle, 0, 0, 200, 500, {}},
      {U' ', 250, TrueTypeGlyph::Empty, 0, 0, 0, 0, {}},
      {U'\t', 250, TrueTypeGlyph::Empty, 0, 0, 0, 0, {}},
      {U'\r', 250, TrueTypeGlyph::Empty, 0, 0, 0, 0, {}},
      {U'\n', 250, TrueTypeGlyph::Empty, 0, 0, 0, 0, {}},
      {U'\u00E9', 0, TrueTypeGlyph::Empty, 0, 0, 0, 0, {}},
      {U'x', 500, TrueTypeGlyph::Square, 0, 0, 400, 500, {}},
  };
  return f;
}

}  // namespace vantor_kit
