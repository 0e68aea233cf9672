// The render against what it was when the reference was written (renderreference.h): a change to
// how voices are computed may move a value by rounding, never more.
#include "renderreference.h"
#include "renderscene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tsftest;

TEST(TsfRenderReference, TheSceneRendersAsItDidUpToRounding) {
  const std::vector<float> got = renderScene();
  ASSERT_EQ(got.size(), std::size(kSceneReference));
  // A few steps of float rounding at the scene's levels (below 0.2), far under a 16-bit step.
  constexpr double kRounding = 2e-6;
  double worst               = 0;
  size_t at                  = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const double d = std::abs(double(got[i]) - double(kSceneReference[i]));
    if (d > worst) worst = d, at = i;
  }
  EXPECT_LE(worst, kRounding) << "value " << at << ": " << got[at] << " against " << kSceneReference[at];
  // The scene sounds in every window kept.
  for (size_t w = 0; w < 6; ++w) {
    double peak         = 0;
    const size_t values = w < 3 ? 512 : 256, from = w < 3 ? w * 512 : 1536 + (w - 3) * 256;
    for (size_t i = from; i < from + values; ++i) peak = std::max(peak, std::abs(double(got[i])));
    EXPECT_GT(peak, 0.01) << "window " << w;
  }
}
