/*
 * Puts a size check in front of a raw read, counting one byte per element.
 */
#include <skarda/archive.h>
#include <skarda/count_check.h>
#include <skarda/vobs/raw_block.h>

namespace skarda::detail {
std::unique_ptr<Read> read_raw_block(ReadArchive& r, std::size_t size, const char* resource) {
  check_count(r.get_stream(), resource, "raw byte", size, 1);
  return r.read_raw(size);
}
}  // namespace skarda::detail
