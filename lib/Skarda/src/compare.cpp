#include <skarda/compare.h>

#include <cstdint>

namespace skarda {
namespace {
inline std::int8_t lower(char c) noexcept {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return static_cast<std::int8_t>(c);
}
}  // namespace

bool iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool icompare(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = lower(a[i]), cb = lower(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}
}  // namespace skarda
