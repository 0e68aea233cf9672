#pragma once

#include <concepts>
#include <limits>

// Float to integer without undefined behaviour: scripts and animation files carry frame rates of
// zero, NaN or absurd sizes, and negative blend times, and a plain cast of such a value is
// undefined. NaN gives 0, values below or above the target's range give its minimum or maximum,
// everything else truncates toward zero like the cast.
template <std::integral T>
constexpr T saturateCast(float v) noexcept {
  if (v != v) return T(0);  // NaN
  // The bounds as floats: the maximum of a 32- or 64-bit type rounds up to a power of two, so
  // "v >= hi" is the first float that no longer fits.
  constexpr float lo = float(std::numeric_limits<T>::min());
  constexpr float hi = float(std::numeric_limits<T>::max());
  if (v <= lo) return std::numeric_limits<T>::min();
  if (v >= hi) return std::numeric_limits<T>::max();
  return T(v);
}
