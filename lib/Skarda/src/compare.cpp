#include <skarda/compare.h>
#include <skarda/vfs/name_fold.h>

#include <cstdint>

namespace skarda {
// Both compare a word at a time while the folded words agree: names in one directory share long
// prefixes, and the Vfs's ordered sets and name index compare names all the time.
bool iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8)
    if (detail::fold_word(detail::load_word(a.data() + i, 8)) != detail::fold_word(detail::load_word(b.data() + i, 8)))
      return false;
  const std::size_t rest = a.size() - i;
  return rest == 0 || detail::fold_word(detail::load_word(a.data() + i, rest)) ==
                          detail::fold_word(detail::load_word(b.data() + i, rest));
}

bool icompare(std::string_view a, std::string_view b) noexcept {
  return detail::folded_less(a, b);
}
}  // namespace skarda
