#pragma once
#include <cstdint>
#include <limits>

namespace skarda::detail {
/// Products and sums of sizes taken from file headers: they saturate at the largest value instead
/// of wrapping, so every comparison against the bytes really available stays truthful.
inline std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

/// `value >> shift`, defined as 0 for shifts of 32 or more.
inline std::uint32_t shift_right(std::uint32_t value, std::uint32_t shift) {
  return shift >= 32 ? 0 : value >> shift;
}
}  // namespace skarda::detail
