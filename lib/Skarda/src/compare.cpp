#include <skarda/compare.h>
#include <skarda/vfs/name_fold.h>

#include <cstdint>

namespace skarda {
namespace {
inline std::int8_t lower(char c) noexcept {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return static_cast<std::int8_t>(c);
}
}  // namespace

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
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i       = 0;
  while (i + 8 <= n && detail::fold_word(detail::load_word(a.data() + i, 8)) ==
                           detail::fold_word(detail::load_word(b.data() + i, 8)))
    i += 8;
  for (; i < n; ++i) {
    const auto ca = lower(a[i]), cb = lower(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}
}  // namespace skarda
