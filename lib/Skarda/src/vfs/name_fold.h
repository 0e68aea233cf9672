#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

namespace skarda::detail {
/// Whether a byte is the ASCII whitespace that names lose at their end.
constexpr bool is_trailing_space(char c) noexcept {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

/// The name without its trailing ASCII whitespace; leading whitespace stays.
inline std::string_view trim_trailing(std::string_view name) noexcept {
  std::size_t n = name.size();
  // Catalogue names are padded with spaces to 64 bytes: skip them a word at a time.
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + n - 8, 8);
    if (w != 0x2020202020202020u) break;
    n -= 8;
  }
  while (n > 0 && is_trailing_space(name[n - 1])) --n;
  return name.substr(0, n);
}

/// Eight bytes with 'A'..'Z' turned to 'a'..'z' and all others unchanged, in a few word
/// operations, so that names are folded a word at a time rather than a byte at a time.
constexpr std::uint64_t fold_word(std::uint64_t x) noexcept {
  constexpr std::uint64_t high = 0x8080808080808080u;
  const std::uint64_t low7     = x & ~high;
  const std::uint64_t above_z  = low7 + 0x2525252525252525u;  // high bit set from 'Z' + 1 up
  const std::uint64_t from_a   = low7 + 0x3F3F3F3F3F3F3F3Fu;  // high bit set from 'A' up
  const std::uint64_t upper    = (from_a ^ above_z) & ~x & high;
  return x | (upper >> 2);
}

/// Up to eight bytes of a name as one word, zero-padded. A short tail is read as two loads that
/// may overlap, never byte by byte and never past its end.
inline std::uint64_t load_word(const char* p, std::size_t n) noexcept {
  if (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    return std::uint64_t{first} | std::uint64_t{last} << (8 * (n - 4));
  }
  if (n == 0) return 0;
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

/// Up to eight bytes of a name as one word whose unsigned order is the order `icompare` gives
/// them: folded, each byte flipped so that its signed order becomes the unsigned one, the first
/// byte the most significant, and zero past the end.
inline std::uint64_t order_word(const char* p, std::size_t n) noexcept {
  constexpr std::uint64_t flips = 0x8080808080808080u;
  const std::uint64_t flip      = n >= 8 ? flips : flips & ((std::uint64_t{1} << (8 * n)) - 1);
  return __builtin_bswap64(fold_word(load_word(p, n)) ^ flip);
}

/// `icompare` from byte `from` on, where both names agree before it without regard to case: a
/// word at a time over their common length, then the shorter first. Words of equal length
/// compare as their bytes do, so the first word that differs decides.
inline bool folded_less(std::string_view a, std::string_view b, std::size_t from = 0) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = from; i < n; i += 8) {
    const std::size_t m   = n - i < 8 ? n - i : 8;
    const std::uint64_t x = order_word(a.data() + i, m);
    const std::uint64_t y = order_word(b.data() + i, m);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

/// Equal without regard to ASCII case, a word at a time.
inline bool folded_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8)
    if (fold_word(load_word(a.data() + i, 8)) != fold_word(load_word(b.data() + i, 8))) return false;
  const std::size_t rest = a.size() - i;
  return rest == 0 || fold_word(load_word(a.data() + i, rest)) == fold_word(load_word(b.data() + i, rest));
}

/// The two halves of the full product folded into one word: every input bit reaches every
/// output bit, at the cost of one multiplication.
inline std::uint64_t fold_product(std::uint64_t a, std::uint64_t b) noexcept {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

/// A hash of the ASCII-folded name: names equal without regard to case hash alike. Sixteen
/// bytes go into each multiplication, so a name of game length costs two.
inline std::uint64_t folded_hash(std::string_view name) noexcept {
  constexpr std::uint64_t k1 = 0xA0761D6478BD642Fu, k2 = 0xE7037ED1A0B428DBu, k3 = 0x8EBC6AF09C88C6E3u;
  const char* p   = name.data();
  std::size_t n   = name.size();
  std::uint64_t h = 0x9E3779B97F4A7C15u ^ n;
  for (; n > 16; p += 16, n -= 16)
    h = fold_product(fold_word(load_word(p, 8)) ^ k1, fold_word(load_word(p + 8, 8)) ^ h);
  const std::uint64_t a = fold_word(load_word(p, n < 8 ? n : 8));
  const std::uint64_t b = n > 8 ? fold_word(load_word(p + 8, n - 8)) : 0;
  h                     = fold_product(a ^ k1, b ^ h);
  return fold_product(h ^ k2, name.size() ^ k3);
}
}  // namespace skarda::detail

namespace skarda::detail {
/// The first sixteen bytes of a name, folded as `icompare` folds them and laid out so that
/// comparing keys orders names as `icompare` does wherever the keys differ: bytes in order of
/// significance, each flipped so that its signed order becomes the unsigned one, and zero past
/// the end of a shorter name (which sorts first, as `icompare` puts a prefix first). Only names
/// with equal keys need the comparison of their characters.
struct VfsOrderKey {
  std::uint64_t high = 0;
  std::uint64_t low  = 0;

  friend constexpr bool operator==(const VfsOrderKey&, const VfsOrderKey&) noexcept = default;
  friend constexpr bool operator<(const VfsOrderKey& a, const VfsOrderKey& b) noexcept {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  }

  static VfsOrderKey of(std::string_view name) noexcept {
    const std::size_t n = name.size();
    return {order_word(name.data(), n < 8 ? n : 8),
            n > 8 ? order_word(name.data() + 8, n - 8 < 8 ? n - 8 : 8) : 0};
  }
};

/// A name to search a directory by, with its key made once for the whole search.
struct VfsNameProbe {
  explicit VfsNameProbe(std::string_view n) noexcept : name(n), key(VfsOrderKey::of(n)) {}
  std::string_view name;
  VfsOrderKey key;
};
}  // namespace skarda::detail
