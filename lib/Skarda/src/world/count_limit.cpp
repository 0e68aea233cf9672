#include <skarda/archive.h>
#include <skarda/world/count_limit.h>

#include <algorithm>
#include <stdexcept>

namespace skarda::detail {
std::size_t reservable(ReadArchive& r, std::int32_t count) {
  if (count < 0) throw std::length_error("vector::reserve");
  return std::min<std::size_t>(static_cast<std::size_t>(count), r.get_stream()->remaining());
}

bool at_end(ReadArchive& r) {
  return r.get_stream()->eof();
}
}  // namespace skarda::detail
