/* Small numeric helpers shared by the library's parts. */
#ifndef SONVEK_UTIL_NUMERIC_H
#define SONVEK_UTIL_NUMERIC_H

#include <stddef.h>
#include <stdint.h>

/* Picks, bounds and blends plain numbers without keeping any state. */
static inline size_t max_usize(size_t a, size_t b) {
  return a > b ? a : b;
}
static inline int32_t max_s32(int32_t a, int32_t b) {
  return a > b ? a : b;
}
static inline uint8_t min_u8(uint8_t a, uint8_t b) {
  return a < b ? a : b;
}
/* min must not exceed max. */
static inline int32_t clamp_s32(int32_t value, int32_t min, int32_t max) {
  return value < min ? min : (value > max ? max : value);
}
/* x is not clamped: 0 gives start, 1 gives end, values outside extrapolate. */
static inline float lerp(float x, float start, float end) {
  return (1.0f - x) * start + x * end;
}

#endif
