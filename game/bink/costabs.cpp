/*
 * Fills the cosine tables once and hands out one constant set, into which the audio decoders keep
 * pointers.
 */
#include "bink/costabs.h"

#include <cmath>
#include <numbers>

namespace Bink {

namespace {

CosTables buildTables() {
  CosTables tabs;
  for (int b = 0; b < 18; ++b) {
    const int m = 1 << b;
    auto& t     = tabs[b];
    t.assign(size_t(m / 2 + 1), 0.0f);
    const float freq = 2.0f * float(std::numbers::pi) / float(m);
    for (int i = 0; i <= m / 4; ++i) t[i] = cosf(float(i) * freq);
    // For m = 16 this copies t[1], t[2], t[3] to t[7], t[6], t[5].
    for (int i = 1; i < m / 4; ++i) t[m / 2 - i] = t[i];
  }
  return tabs;
}

}  // namespace

const CosTables& ffCosTabs() {
  static const CosTables tabs = buildTables();
  return tabs;
}

}  // namespace Bink
