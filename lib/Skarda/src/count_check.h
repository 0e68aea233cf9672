#pragma once
#include <skarda/stream.h>

#include <cstdint>

namespace skarda::detail {
/// Refuses a stored count before a vector is sized from it: `count` elements of at least
/// `element_size` bytes each must fit into `available` bytes. Throws
/// `ParserError(resource_type, "<field> count N needs M bytes but K are left")`. The product is
/// taken in 64 bits and saturates, so no count can wrap past the check.
void check_count(const char* resource_type, const char* field, std::uint64_t count, std::uint64_t element_size,
                 std::uint64_t available);

/// `check_count` against the bytes between the stream's position and its end.
inline void check_count(Read* r, const char* resource_type, const char* field, std::uint64_t count,
                        std::uint64_t element_size) {
  check_count(resource_type, field, count, element_size, r->remaining());
}

/// Reads `count` elements of trivially copyable `T` straight into `out`, zero-filling whatever
/// the stream could not supply.
template <typename T>
void read_elements(Read* r, T* out, std::size_t count) {
  const std::size_t want = count * sizeof(T);
  const std::size_t got  = r->read(out, want);
  if (got < want) std::memset(reinterpret_cast<unsigned char*>(out) + got, 0, want - got);
}
}  // namespace skarda::detail
