// Storage images in a format the device copies, clears and samples but cannot blit into: lavapipe
// keeps the packed 11-11-10 float format out of its sampler formats for that alone, and the GI
// probes and the coloured traced shadows live in it.
#include "validatedgpu.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>

#include <vantor_kit/shaderfixtures.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Vantor;

namespace {

struct GpuStorageFormats : ValidatedGpu {};

Shader fixture(Device& dev, const char* name) {
  const auto& f = vantor_kit::shaderFixture(name);
  return dev.shader(f.words, f.bytes);
}

TEST_F(GpuStorageFormats, PackedFloatImagesAreClearedWrittenAndSampled) {
  constexpr uint32_t W = 8, H = 4;
  Device dev(*api);
  if (!dev.properties().hasStorageFormat(TextureFormat::R11G11B10UF))
    GTEST_SKIP() << "the device has no packed-float storage images";
  // Made cleared: without transfer usage the clear is a validation error.
  auto image       = dev.image2d(TextureFormat::R11G11B10UF, W, H);
  auto texels      = dev.ssbo(Uninitialized, W * H * 16);
  const auto store = dev.pipeline(fixture(dev, "store_half.comp"));
  const auto fetch = dev.pipeline(fixture(dev, "fetch_texels.comp"));
  auto cmd         = dev.commandBuffer();
  {
    auto enc = cmd.startEncoding(dev);
    enc.setFramebuffer({});
    enc.setPipeline(store);
    enc.setBinding(0, image, Sampler::nearest(), 0);
    enc.dispatchThreads(W, H, 1);
    // Sampled: without sampled usage lavapipe has no view to sample from.
    enc.setPipeline(fetch);
    enc.setBinding(0, image, Sampler::nearest());
    enc.setBinding(1, texels);
    enc.dispatchThreads(W, H, 1);
  }
  dev.submit(cmd).wait();

  std::vector<float> got(W * H * 4);
  dev.readBytes(texels, got.data(), got.size() * sizeof(float));
  for (uint32_t y = 0; y < H; ++y) {
    for (uint32_t x = 0; x < W; ++x) {
      const float* t     = &got[4 * (y * W + x)];
      const bool written = x < W / 2;
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(t[0], written ? 0.5f : 0.f);
      EXPECT_EQ(t[1], written ? 1.f : 0.f);
      EXPECT_EQ(t[2], written ? 2.f : 0.f);
      EXPECT_EQ(t[3], 1.f) << "the format has no alpha";
    }
  }
}

}  // namespace
