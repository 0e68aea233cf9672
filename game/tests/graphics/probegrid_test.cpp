#include "graphics/probegrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

using Vantor::IVec3;
using Vantor::Vec3;
using Probe = ProbeGrid::Probe;

TEST(ProbeGrid, HashWrapsAt32BitsBeforeTheModulo) {
  const uint32_t entries = 2097152;
  EXPECT_EQ(ProbeGrid::hash(IVec3(0, 0, 0), entries), 0u);
  EXPECT_EQ(ProbeGrid::hash(IVec3(1, 2, 3), entries), (18397u + 2 * 20483u + 3 * 29303u) % entries);
  // Negative corners and large ones wrap as 32-bit unsigned arithmetic does on the GPU.
  const uint32_t wrapped = uint32_t(-1) * 18397u + 100000u * 20483u + uint32_t(-7) * 29303u;
  EXPECT_EQ(ProbeGrid::hash(IVec3(-1, 100000, -7), entries), wrapped % entries);
  EXPECT_EQ(ProbeGrid::hash(IVec3(-1, 100000, -7), 1000), wrapped % 1000);
}

TEST(ProbeGrid, ChainLookupsStopAfterEightStepsAndWantTracedProbesWithin1Cm) {
  // Nine probes chained in one slot of a one-entry table, newest first.
  std::vector<uint32_t> table(1, ProbeGrid::None);
  std::vector<Probe> probes(10);
  for (uint32_t i = 1; i < 10; ++i) {
    probes[i].pos  = Vec3(25.f * float(i), 0, 0);
    probes[i].bits = ProbeGrid::TRACED_BIT;
    ProbeGrid::insert(table, probes, i);
  }
  EXPECT_EQ(table[0], 9u);
  EXPECT_EQ(ProbeGrid::lookup(table, probes, 10, Vec3(225, 0, 0)), 9u);
  EXPECT_EQ(ProbeGrid::lookup(table, probes, 10, Vec3(50, 0, 0)), 2u) << "the eighth step";
  EXPECT_FALSE(ProbeGrid::lookup(table, probes, 10, Vec3(25, 0, 0))) << "the ninth is past the walk";
  // The same probe within 1 cm squared; farther is another.
  EXPECT_EQ(ProbeGrid::lookup(table, probes, 10, Vec3(225.6f, 0.7f, 0)), 9u);
  EXPECT_FALSE(ProbeGrid::lookup(table, probes, 10, Vec3(225.8f, 0.8f, 0)));
  // Ids at or past the count end the walk; untraced probes are not found.
  EXPECT_FALSE(ProbeGrid::lookup(table, probes, 9, Vec3(225, 0, 0)));
  probes[8].bits = 0;
  EXPECT_FALSE(ProbeGrid::lookup(table, probes, 10, Vec3(200, 0, 0)));
  EXPECT_EQ(ProbeGrid::lookup(table, probes, 10, Vec3(175, 0, 0)), 7u) << "the walk goes on past it";
}

TEST(ProbeGrid, SamplesAndLightingHaveTheirAtlasPlaces) {
  struct Row {
    uint32_t probe, sample;
    int x, y;
  };
  const Row samples[] = {
      {0, 0, 0, 0}, {0, 255, 15, 15}, {1, 0, 16, 0}, {1, 17, 17, 1}, {255, 255, 4095, 15}, {256, 0, 0, 16},
      {65535, 255, 4095, 4095},
  };
  for (const Row& r : samples) {
    const auto t = ProbeGrid::sampleTexel(r.probe, r.sample);
    EXPECT_EQ(t.x, r.x) << r.probe << "/" << r.sample;
    EXPECT_EQ(t.y, r.y) << r.probe << "/" << r.sample;
  }
  // Six values a probe: three axes across, negative then positive side down, in 768 x 512.
  std::set<std::pair<int, int>> seen;
  for (uint32_t p : {0u, 1u, 255u, 256u, 65535u})
    for (uint32_t axis = 0; axis < 3; ++axis)
      for (uint32_t side = 0; side < 2; ++side) {
        const auto t = ProbeGrid::lightingTexel(p, axis, side);
        EXPECT_LT(t.x, 768);
        EXPECT_LT(t.y, 512);
        EXPECT_TRUE(seen.emplace(t.x, t.y).second) << p << " " << axis << " " << side;
      }
  EXPECT_EQ(ProbeGrid::lightingTexel(257, 2, 1).x, 5);
  EXPECT_EQ(ProbeGrid::lightingTexel(257, 2, 1).y, 3);
}

TEST(ProbeGrid, RayDirectionsCoverTheSphereEvenly) {
  Vec3 sum;
  int up = 0;
  for (uint32_t i = 0; i < ProbeGrid::RaysPerProbe; ++i) {
    const Vec3 d = ProbeGrid::rayDirection(i);
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.f, 1e-5f) << i;
    sum = sum + d;
    if (d.y > 0) ++up;
  }
  // An even lattice sums to nearly nothing and splits into halves.
  EXPECT_LT(std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z), 1.f);
  EXPECT_EQ(up, 128);
  // The first ray points nearly straight up, the last nearly straight down.
  EXPECT_GT(ProbeGrid::rayDirection(0).y, 0.99f);
  EXPECT_LT(ProbeGrid::rayDirection(255).y, -0.99f);
  // Second coordinate frac(i / phi): ray 1's longitude.
  const Vec3 d1       = ProbeGrid::rayDirection(1);
  const double lon    = std::atan2(double(d1.z), double(d1.x));
  const double expect = 2 * 3.14159265358979 * (1 / 1.6180339887498949) - 2 * 3.14159265358979;
  EXPECT_NEAR(lon, expect, 1e-4);
}

TEST(ProbeGrid, LevelFollowsThePixelFootprintAndTheResolution) {
  // The scene block's bias is 4 up to 1920 x 1080 and one more per doubling of the pixels
  // (3840 x 2160: 6); the same footprint then lands one level coarser per step of the bias.
  struct Level {
    float d, bias;
    int32_t level;
  };
  // floor(bias + log2(d / 25)), never below 0.
  const Level levels[] = {
      {25, 0, 0}, {50, 0, 1}, {49, 0, 0}, {100, 0, 2}, {1.5625f, 4, 0}, {1.6f, 4, 0}, {3.125f, 4, 1},
      {1, 4, 0},  {0.1f, 4, 0}, {0, 4, 0}, {3.125f, 5, 2}, {3.125f, 6, 3},
  };
  for (const Level& l : levels) EXPECT_EQ(ProbeGrid::level(l.d, l.bias), l.level) << l.d << " " << l.bias;
  EXPECT_FLOAT_EQ(ProbeGrid::stepAt(0), 25.f);
  EXPECT_FLOAT_EQ(ProbeGrid::stepAt(3), 200.f);
}

}  // namespace
