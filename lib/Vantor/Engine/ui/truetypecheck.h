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
