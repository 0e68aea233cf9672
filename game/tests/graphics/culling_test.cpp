#include "graphics/bounds.h"
#include "graphics/frustrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;

Resources::Vertex vertex(float x, float y, float z) {
  Resources::Vertex v{};
  v.pos[0] = x;
  v.pos[1] = y;
  v.pos[2] = z;
  return v;
}

// An orthographic box: x and y in [-10, 10], z in [-100, 100].
Matrix4x4 ortho() {
  const float m[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
  return Matrix4x4(m);
}

}  // namespace

TEST(Bounds, AssignFormsAndConservativeRadius) {
  Bounds b;
  b.assign(std::vector<Resources::Vertex>{vertex(-3, 1, 2)});
  EXPECT_FLOAT_EQ(b.rConservative, std::sqrt(14.f));
  b.assign(std::vector<Resources::Vertex>{});
  EXPECT_EQ(b.bbox[0], Vec3());
  EXPECT_EQ(b.bbox[1], Vec3());
  EXPECT_EQ(b.rConservative, 0.f);
  b.assign(static_cast<const Vec3*>(nullptr));
  EXPECT_EQ(b.rConservative, 0.f);

  // Per axis the corner coordinate of larger magnitude; the minimum on a tie.
  b.assign(std::make_pair(Vec3(-5, -1, -2), Vec3(1, 4, 2)));
  EXPECT_FLOAT_EQ(b.rConservative, std::sqrt(25.f + 16 + 4));

  const std::vector<Resources::Vertex> vbo = {vertex(0, 0, 0), vertex(9, 9, 9), vertex(-1, 2, 0), vertex(1, -2, 3)};
  const std::vector<uint32_t> ibo = {1, 2, 3, 0};
  b.assign(vbo, ibo, 1, 2);
  EXPECT_EQ(b.bbox[0], Vec3(-1, -2, 0));
  EXPECT_EQ(b.bbox[1], Vec3(1, 2, 3));
  // A range past the lists gives the zero box instead of reading outside them.
  b.assign(vbo, ibo, 9, 3);
  EXPECT_EQ(b.bbox[1], Vec3());

  Bounds a, c;
  a.assign(Vec3(0, 0, 0), 1);
  c.assign(Vec3(5, 0, 0), 2);
  b.assign(a, c);
  EXPECT_EQ(b.bbox[0], Vec3(-1, -2, -2));
  EXPECT_EQ(b.bbox[1], Vec3(7, 2, 2));
}

TEST(Frustrum, PointSphereAndBoxTests) {
  Frustrum f;
  f.make(ortho(), 320, 180);
  EXPECT_EQ(f.width, 320u);
  struct Point {
    Vec3 p;
    bool inside;
  };
  const Point points[] = {{{0, 0, 50}, true}, {{10, 0, 50}, false}, {{9.99f, 0, 50}, true}, {{0, 0, -1}, true}, {{0, 0, 150}, false}};
  for (const Point& p : points) EXPECT_EQ(f.testPoint(p.p.x, p.p.y, p.p.z), p.inside) << p.p.x;

  // A sphere whose centre lies exactly R behind the plane x = 10 touches it from outside.
  EXPECT_FALSE(f.testPoint(Vec3(12, 0, 50), 2));
  EXPECT_TRUE(f.testPoint(Vec3(12, 0, 50), 2.01f));
  float dist = 0;
  EXPECT_TRUE(f.testPoint(Vec3(0, 0, 50), 1, dist));
  // Plane 5 (row 3 + row 2) is z > -100 here.
  EXPECT_NEAR(dist, 150.f, 1e-3f);
  EXPECT_FALSE(f.testPoint(Vec3(0, 0, -105), 1, dist));
  EXPECT_NEAR(dist, -5.f, 1e-3f);
  // Planes 0 to 4 reject on their own, as the sphere test does.
  EXPECT_FALSE(f.testPoint(Vec3(20, 0, 0), 1, dist));

  EXPECT_EQ(f.testBbox(Vec3(-1, -1, 10), Vec3(1, 1, 20)), Frustrum::T_Full);
  EXPECT_EQ(f.testBbox(Vec3(5, -1, 10), Vec3(15, 1, 20)), Frustrum::T_Partial);
  EXPECT_EQ(f.testBbox(Vec3(11, -1, 10), Vec3(15, 1, 20)), Frustrum::T_Invisible);
}

TEST(Frustrum, ADegenerateMatrixGivesTheVolumeThatHoldsNothing) {
  // Row 3 equal to row 0: plane 0 (row 3 - row 0) has no normal.
  const float m[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  Frustrum f;
  f.make(Matrix4x4(m), 64, 32);
  EXPECT_EQ(f.width, 64u);
  EXPECT_EQ(f.height, 32u);
  EXPECT_FALSE(f.testPoint(0, 0, 0));
  EXPECT_FALSE(f.testPoint(Vec3(0, 0, 0), 1e6f));
  float dist = 0;
  EXPECT_FALSE(f.testPoint(Vec3(0, 0, 0), 1e6f, dist));
  EXPECT_EQ(f.testBbox(Vec3(-1, -1, -1), Vec3(1, 1, 1)), Frustrum::T_Invisible);
}
