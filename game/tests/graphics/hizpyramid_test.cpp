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

// Every texel of every level is the farthest depth of the level-0 texels below it, whatever the
// counters held before the build: memory that a new target reuses after a resize holds old words,
// and a count that does not start at zero never completes its group.
TEST_F(SceneDrawingGpu, HiZPyramidEveryTexelIsTheFarthestBelowIt) {
  const uint32_t W = 200, H = 120;  // not powers of two: the first level's tiles cover past the edge
  Vantor::Pixmap depth(W, H, Vantor::TextureFormat::R32F);
  auto* z = static_cast<float*>(depth.data());
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < W * H; ++i) {
    seed = seed * 1664525u + 1013904223u;
    z[i] = 0.95f + 0.05f * float(seed >> 8) / float(1u << 24);
  }
  const Vantor::Texture2d depthTex = dev->texture(depth, false);
  const Vantor::Size mip0          = HiZPyramid::mip0Size(W, H);
  const Vantor::Size cs            = HiZPyramid::counterSize(mip0);
  const Vantor::ComputePipeline fill = dev->pipeline(
      dev->shader(TestShader::u32_image_fill_comp_sprv.data, TestShader::u32_image_fill_comp_sprv.len));

  // The expected first level: the farthest depth of each tile of the power-of-two extent.
  const uint32_t tx = 256 / uint32_t(mip0.w), ty = 128 / uint32_t(mip0.h);
  std::vector<float> expect(size_t(mip0.w) * size_t(mip0.h), 0.f);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      float& e = expect[(y / ty) * uint32_t(mip0.w) + x / tx];
      e        = std::max(e, (z[y * W + x] - 0.95f) * 20 + 1.f / 32768);
    }

  for (const uint32_t garbage : {0u, 0x00FFFFFFu, 0x12345677u}) {
    SCOPED_TRACE(garbage);
    Vantor::StorageImage hiZ = dev->image2d(Vantor::TextureFormat::R16, uint32_t(mip0.w), uint32_t(mip0.h), true);
    Vantor::StorageImage counters = dev->image2d(Vantor::TextureFormat::R32U, uint32_t(cs.w), uint32_t(cs.h));
    const std::vector<uint32_t> words(size_t(cs.w) * size_t(cs.h), garbage);
    Vantor::StorageBuffer src = dev->ssbo(words.data(), words.size() * 4);
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, counters, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, src);
      enc.setPipeline(fill);
      enc.dispatchThreads(size_t(cs.w), size_t(cs.h), 1);
    });
    // Twice: the second build starts from what the first left.
    for (int build = 0; build < 2; ++build) {
      SCOPED_TRACE(build);
      run([&](auto& enc) { HiZPyramid::build(enc, depthTex, hiZ, counters); });
      std::vector<float> below = expect;
      uint32_t bw = uint32_t(mip0.w), bh = uint32_t(mip0.h);
      for (uint32_t m = 0; m < hiZ.mipCount(); ++m) {
        const Vantor::Pixmap pm = dev->readPixels(hiZ, m);
        const auto* p           = static_cast<const uint16_t*>(pm.data());
        std::vector<float> want = below;
        if (m > 0) {
          const uint32_t w = std::max(bw / 2, 1u), h = std::max(bh / 2, 1u);
          want.assign(size_t(w) * h, 0.f);
          for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
              for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t sx = std::min(2 * x + (k & 1), bw - 1), sy = std::min(2 * y + (k >> 1), bh - 1);
                want[y * w + x] = std::max(want[y * w + x], below[sy * bw + sx]);
              }
          bw = w;
          bh = h;
        }
        ASSERT_EQ(pm.w() * pm.h(), want.size()) << "level " << m;
        size_t wrong = 0;
        for (size_t i = 0; i < want.size(); ++i)
          if (std::abs(float(p[i]) / 65535.f - want[i]) > 2e-4f) ++wrong;
        EXPECT_EQ(wrong, 0u) << "level " << m << " of " << want.size() << " texels";
        below = want;
      }
    }
  }
}
