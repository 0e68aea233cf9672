#pragma once

#include <cstddef>
#include <cstdint>

namespace Vantor::Detail {

// The TrueType parser trusts every offset it reads. Before a face is handed to it, this check proves
// that the table directory and every table it lists lie inside the data, and that the tables the parser
// reads on opening a face (head, hhea, hmtx, maxp, loca, glyf, the chosen character map) are as large as
// their counts say, so a truncated or corrupted face is refused instead of being read out of bounds.
// Only faces with TrueType outlines (glyf/loca) pass: the parser's CFF reader does not bound its reads.
bool isUsableTrueType(const std::uint8_t* data, std::size_t size);

}  // namespace Vantor::Detail

namespace Vantor::Detail {

// Where the glyph outlines of a face that passed isUsableTrueType lie.
struct GlyphTables {
  const std::uint8_t* data = nullptr;
  std::size_t size         = 0;
  std::uint32_t loca = 0, glyf = 0, glyfLength = 0;
  std::uint32_t numGlyphs = 0;
  std::uint16_t locFormat = 0;
};

GlyphTables glyphTablesOf(const std::uint8_t* data, std::size_t size);

// The parser's outline reader follows a glyph's counts and flags without bounds and recurses into
// composite glyphs without a depth limit. This proves that the glyph's loca range lies inside glyf,
// that its contour ends, instructions, flags and coordinates lie inside that range, and that composite
// glyphs are well-formed, nest at most a few levels and reach a bounded number of components.
bool isReadableGlyph(const GlyphTables& t, std::uint32_t glyph);

// The parser's format 4 character-map search steps by header fields it trusts (search range, entry
// selector, range shift, id range offsets). This replays the reads it makes for one code point and
// tells whether all of them stay inside the data. Other formats are bounded by isUsableTrueType.
bool isSafeCharacterLookup(const std::uint8_t* data, std::size_t size, std::uint32_t indexMap,
                           std::uint32_t codePoint);

}  // namespace Vantor::Detail
