#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Seconds from a world file into game milliseconds, fractions cut. The file is outside input: a
// negative or NaN value means no delay, and a huge one saturates instead of overflowing the
// conversion (which C++ leaves undefined).
inline uint64_t msFromSeconds(float sec) {
  if (!(sec > 0)) return 0;
  const double ms = std::floor(double(sec) * 1000.0);
  if (ms >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return uint64_t(ms);
}

// The same for 32-bit fields.
inline uint32_t ms32FromSeconds(float sec) {
  const uint64_t ms = msFromSeconds(sec);
  return ms > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(ms);
}

// A game time plus a delay that stays at the end of time instead of wrapping to the past.
inline uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}
