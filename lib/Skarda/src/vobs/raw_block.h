#pragma once
#include <skarda/stream.h>

#include <cstddef>
#include <memory>

namespace skarda {
class ReadArchive;
}

namespace skarda::detail {
/// `ReadArchive::read_raw`, refused with `ParserError(resource, ...)` before anything is sized when
/// the stream has fewer bytes left than the block needs. No encoding stores a raw entry in fewer
/// bytes than it holds, so an archive that ends inside the block is broken in every encoding.
std::unique_ptr<Read> read_raw_block(ReadArchive& r, std::size_t size, const char* resource);
}  // namespace skarda::detail
