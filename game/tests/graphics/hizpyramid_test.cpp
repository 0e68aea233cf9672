#include "scenedrawingfixture.h"

#include "graphics/hizpyramid.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

TEST(HiZPyramid, FirstLevelAndChainSizes) {
  struct Case {
    uint32_t w, h;
    int mw, mh;
    uint32_t mips;
  };
  const Case cases[] = {{1920, 1080, 64, 64, 7}, {1280, 720, 64, 32, 7}, {320, 180, 64, 32, 7},
                        {48, 20, 64, 32, 7},     {1, 1, 1, 1, 1},        {4096, 16, 64, 1, 7}};
  for (const Case& c : cases) {
    const Vantor::Size s = HiZPyramid::mip0Size(c.w, c.h);
    EXPECT_EQ(s.w, c.mw) << c.w << "x" << c.h;
    EXPECT_EQ(s.h, c.mh) << c.w << "x" << c.h;
    EXPECT_EQ(HiZPyramid::mipCount(s), c.mips) << c.w << "x" << c.h;
  }
}

TEST_F(SceneDrawingGpu, HiZPyramidHoldsTheFarthestDepthPerTile) {
  // A 128 x 64 depth buffer over a 64 x 32 first level: 2 x 2 texels a tile.
  const uint32_t W = 128, H = 64;
  Vantor::Pixmap depth(W, H, Vantor::TextureFormat::R32F);
  auto* z = static_cast<float*>(depth.data());
  for (uint32_t i = 0; i < W * H; ++i) z[i] = 0.97f;
  z[11 * W + 101] = 0.99f;  // tile (50, 5)
  z[0]            = 0.5f;   // the rest of tile (0, 0) stays at 0.97
  for (uint32_t y = 40; y < 44; ++y)
    for (uint32_t x = 20; x < 24; ++x) z[y * W + x] = 0.2f;  // tiles (10..11, 20..21): near
  Vantor::Texture2d depthTex = dev->texture(depth, false);

  const Vantor::Size mip0 = HiZPyramid::mip0Size(W, H);
  Vantor::StorageImage hiZ = dev->image2d(Vantor::TextureFormat::R16, uint32_t(mip0.w), uint32_t(mip0.h), true);
  ASSERT_EQ(hiZ.mipCount(), 7u);
  const Vantor::Size cs         = HiZPyramid::counterSize(mip0);
  Vantor::StorageImage counters = dev->image2d(Vantor::TextureFormat::R32U, uint32_t(cs.w), uint32_t(cs.h));

  Vantor::CommandBuffer cmd = dev->commandBuffer();
  {
    auto enc = cmd.startEncoding(*dev);
    HiZPyramid::build(enc, depthTex, hiZ, counters);
  }
  dev->submit(cmd).wait();

  auto level = [&](uint32_t mip) {
    const Vantor::Pixmap pm = dev->readPixels(hiZ, mip);
    std::vector<float> out(pm.w() * pm.h());
    const auto* p = static_cast<const uint16_t*>(pm.data());
    for (size_t i = 0; i < out.size(); ++i) out[i] = float(p[i]) / 65535.f;
    return std::make_pair(out, pm.w());
  };
  const float far   = (0.99f - 0.95f) * 20 + 1.f / 32768;
  const float plain = (0.97f - 0.95f) * 20 + 1.f / 32768;
  auto [l0, w0] = level(0);
  EXPECT_NEAR(l0[5 * w0 + 50], far, 2e-4f);
  EXPECT_NEAR(l0[0], plain, 2e-4f);
  // Depths nearer than 0.95 pack below the range: only the 1/32768 lift stays.
  EXPECT_NEAR(l0[20 * w0 + 10], 1.f / 32768, 2e-4f);
  auto [l1, w1] = level(1);
  EXPECT_NEAR(l1[2 * w1 + 25], far, 2e-4f);
  EXPECT_NEAR(l1[10 * w1 + 5], 1.f / 32768, 2e-4f);
  for (uint32_t m = 2; m < 7; ++m) {
    auto [lm, wm] = level(m);
    float mx = 0;
    for (float v : lm) mx = std::max(mx, v);
    EXPECT_NEAR(mx, far, 2e-4f) << "level " << m;
    (void)wm;
  }
  auto [l6, w6] = level(6);
  ASSERT_EQ(l6.size(), 1u);
  EXPECT_NEAR(l6[0], far, 2e-4f);

  // Every group cleared its field again: the next build starts from zero.
  const Vantor::Pixmap cnt = dev->readPixels(counters);
  const auto* c            = static_cast<const uint32_t*>(cnt.data());
  for (uint32_t i = 0; i < cnt.w() * cnt.h(); ++i) EXPECT_EQ(c[i], 0u) << "counter " << i;

}
