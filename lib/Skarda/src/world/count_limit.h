#pragma once
#include <cstddef>
#include <cstdint>

namespace skarda {
class ReadArchive;
}

namespace skarda::detail {
/// Room to reserve for `count` archive entries. A negative count fails as reserving it would
/// (`std::length_error` "vector::reserve"); a positive one is clamped to the bytes the archive has
/// left, since every entry takes at least one.
std::size_t reservable(ReadArchive& r, std::int32_t count);

/// True once the archive's stream has no bytes left, so that a loop over a stored count ends on a
/// truncated file.
bool at_end(ReadArchive& r);
}  // namespace skarda::detail
