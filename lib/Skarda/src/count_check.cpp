/*
 * Compares the bytes a stored count would need with those available, and throws with both figures
 * when they do not suffice.
 */
#include <skarda/count_check.h>
#include <skarda/errors.h>

#include <limits>
#include <string>

namespace skarda::detail {
void check_count(const char* resource_type, const char* field, std::uint64_t count, std::uint64_t element_size,
                 std::uint64_t available) {
  // Without the saturation, 2^61 elements of 16 bytes would wrap to 0 and pass. An element size of
  // 0 needs nothing and skips the division.
  const std::uint64_t needed = element_size != 0 && count > std::numeric_limits<std::uint64_t>::max() / element_size
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : count * element_size;
  if (needed <= available) return;
  throw ParserError(resource_type, std::string(field) + " count " + std::to_string(count) + " needs " +
                                       std::to_string(needed) + " bytes but " + std::to_string(available) +
                                       " are left");
}
}  // namespace skarda::detail
