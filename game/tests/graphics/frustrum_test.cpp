/*
 * Checks how a matrix and a view size become six normalised planes, and the cull-everything state
 * that a degenerate matrix or a clear leaves behind.
 */
#include "graphics/frustrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Vantor::Matrix4x4;
using Vantor::Vec4;

TEST(FrustrumPlanes, MadeFromTheMatrixRowsAndNormalised) {
  struct Row {
    const char* what;
    Matrix4x4 m;
    // In order: fourth row minus, then plus the first; plus, then minus the second; minus, then
    // plus the third. The skewed row gives (-3, -4, 0, 1), over length 5: (-0.6, -0.8, 0, 0.2).
    Vec4 want[6];
  };
  // Rows as written on paper; the planes combine the fourth row with the others, each divided by
  // the length of its direction.
  const Row rows[] = {
      {"identity: the unit cube",
       Matrix4x4::mkIdentity(),
       {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}}},
      {"a scaled box",
       Matrix4x4(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
       {{-1, 0, 0, 2}, {1, 0, 0, 2}, {0, 1, 0, 4}, {0, -1, 0, 4}, {0, 0, -1, 1}, {0, 0, 1, 1}}},
      {"a skewed first row",
       Matrix4x4(3, 4, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
       {{-0.6f, -0.8f, 0, 0.2f},
        {0.6f, 0.8f, 0, 0.2f},
        {0, 1, 0, 1},
        {0, -1, 0, 1},
        {0, 0, -1, 1},
        {0, 0, 1, 1}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Frustrum f;
    f.make(r.m, 320, 200);
    EXPECT_EQ(f.width, 320u);
    EXPECT_EQ(f.height, 200u);
    EXPECT_EQ(f.mat, r.m);
    for (size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(f.planes[i].x, r.want[i].x, 1e-6f);
      EXPECT_NEAR(f.planes[i].y, r.want[i].y, 1e-6f);
      EXPECT_NEAR(f.planes[i].z, r.want[i].z, 1e-6f);
      EXPECT_NEAR(f.planes[i].w, r.want[i].w, 1e-6f);
    }
  }
}

TEST(FrustrumPlanes, ADegenerateMatrixOrAClearCullsEverything) {
  const float inf = std::numeric_limits<float>::infinity();
  Frustrum f;
  // Rows 0 and 3 are equal in their first three, so plane 0 has no direction.
  f.make(Matrix4x4(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1), 64, 32);
  // With w at -inf, any finite point has signed distance -inf, so this plane alone rejects it.
  EXPECT_EQ(f.planes[0].w, -inf);
  EXPECT_EQ(f.width, 64u) << "the size stays that of the view";
  EXPECT_EQ(f.height, 32u);
  // Plane 1 would have the usable direction (0, 0, 2), yet one bad plane zeroes the rest.
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(f.planes[i], Vec4(0, 0, 0, 0)) << i;

  // Valid planes first, so the -inf below can only come from the clear.
  f.make(Matrix4x4::mkIdentity(), 8, 8);
  f.clear();
  EXPECT_EQ(f.planes[0].w, -inf);
  EXPECT_EQ(f.width, 0u);
  EXPECT_EQ(f.mat.at(0, 0), 0.f);
  EXPECT_EQ(f.mat.at(3, 3), 0.f);
}
