#pragma once
#include <skarda/stream.h>

#include <string>

namespace skarda::detail {
/// Reads what `Read::read_line(true)` reads and leaves the stream where it leaves it, a block
/// at a time instead of byte by byte: the text encoding reads every line this way, up to three
/// times when skipping.
std::string read_line_skipping_blanks(Read& r);
}  // namespace skarda::detail
