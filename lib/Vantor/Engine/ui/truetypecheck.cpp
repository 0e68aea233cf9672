#include "truetypecheck.h"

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
  if (std::uint64_t(hmtx.length) < 4 * longMetrics + 2 * shortMetrics) return false;
  if (std::uint64_t(loca.length) < (numGlyphs + 1) * (locFormat == 0 ? 2u : 4u)) return false;
  return true;
}

}  // namespace Vantor::Detail
