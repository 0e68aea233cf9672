#include <skarda/compare.h>
#include <skarda/vfs/name_fold.h>

#include <cstdint>

namespace skarda {
// Both compare a word at a time: names in one directory share long prefixes, and the Vfs's
// ordered sets and name index compare names all the time.
bool iequals(std::string_view a, std::string_view b) noexcept {
  return detail::folded_equal(a, b);
}

bool icompare(std::string_view a, std::string_view b) noexcept {
  return detail::folded_less(a, b);
}
}  // namespace skarda
