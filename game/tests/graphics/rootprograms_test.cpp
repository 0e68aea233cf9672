#include "../shell/morrakfixture.h"

#include "graphics/shaders.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/formats/pixmap.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The small root programs run on the shared device against what they should compute.
class RootPrograms : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    shaders = std::make_unique<Shaders>();
  }
  void TearDown() override {
    dev->waitIdle();
    shaders.reset();
    MorrakFixture::TearDown();
  }

  std::vector<uint32_t> read(const Vantor::StorageBuffer& b, size_t words) {
    std::vector<uint32_t> out(words);
    dev->readBytes(b, out.data(), words * 4);
    return out;
  }

  template <class F>
  void run(F&& record) {
    Vantor::CommandBuffer cmd = dev->commandBuffer();
    {
      auto enc = cmd.startEncoding(*dev);
      record(enc);
    }
    dev->submit(cmd).wait();
  }

  std::unique_ptr<Shaders> shaders;
};

std::vector<uint32_t> counting(size_t n, uint32_t from) {
  std::vector<uint32_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + uint32_t(i);
  return v;
}

}  // namespace

TEST_F(RootPrograms, BufferCopyStopsAtTheDestinationsEnd) {
  // 100 words into 70: the groups cover 128 invocations, the copy writes exactly 70.
  const std::vector<uint32_t> src = counting(100, 1000);
  Vantor::StorageBuffer s   = dev->ssbo(src.data(), src.size() * 4);
  const std::vector<uint32_t> init(70, 7);
  Vantor::StorageBuffer d = dev->ssbo(init.data(), init.size() * 4);
  run([&](auto& enc) {
    enc.setBinding(0, d);
    enc.setBinding(1, s);
    enc.setPipeline(Shaders::inst().copyBuf);
    enc.dispatchThreads(100, 1, 1);
  });
  EXPECT_EQ(read(d, 70), counting(70, 1000));
}

TEST_F(RootPrograms, PatchCopiesTheListedRangesAndStopsAtTheBuffersEnds) {
  // Three ranges: (dst 0, src 10, 4 words), (dst 20, src 14, 40 words), and one running past the
  // destination (dst 60, src 54, 10 words) that must stop at word 63.
  std::vector<uint32_t> src = {0, 10, 4, 20, 14, 40, 60, 54, 10, 0};
  for (uint32_t i = 10; i < 80; ++i) src.push_back(5000 + i);
  Vantor::StorageBuffer s = dev->ssbo(src.data(), src.size() * 4);
  const std::vector<uint32_t> init(64, 1);
  Vantor::StorageBuffer d = dev->ssbo(init.data(), init.size() * 4);
  run([&](auto& enc) {
    enc.setBinding(0, d);
    enc.setBinding(1, s);
    enc.setPipeline(Shaders::inst().patch);
    enc.dispatch(3, 1, 1);
  });
  std::vector<uint32_t> want = init;
  for (uint32_t i = 0; i < 4; ++i) want[i] = src[10 + i];
  for (uint32_t i = 0; i < 40; ++i) want[20 + i] = src[14 + i];
  for (uint32_t i = 0; i < 4; ++i) want[60 + i] = src[54 + i];
  EXPECT_EQ(read(d, 64), want);
}

TEST_F(RootPrograms, ImageCopyRepeatsTheSourceOverALargerDestination) {
  // A 3 x 2 source of distinct texels onto a 7 x 5 destination: texel (x, y) = source (x % 3, y % 2).
  Vantor::Pixmap pm(3, 2, Vantor::TextureFormat::RGBA8);
  auto* px = static_cast<uint8_t*>(pm.data());
  for (uint32_t i = 0; i < 6; ++i) {
    px[i * 4 + 0] = uint8_t(10 + i);
    px[i * 4 + 1] = uint8_t(100 + i);
    px[i * 4 + 2] = uint8_t(200 + i);
    px[i * 4 + 3] = 255;
  }
  const Vantor::Texture2d src = dev->texture(pm, false);
  Vantor::StorageImage dst    = dev->image2d(Vantor::TextureFormat::RGBA8, 7, 5);
  run([&](auto& enc) {
    enc.setBinding(0, dst, Vantor::Sampler::nearest(), 0);
    enc.setBinding(1, src, Vantor::Sampler::nearest());
    enc.setPipeline(Shaders::inst().copyImg);
    enc.dispatchThreads(7, 5, 1);
  });
  const Vantor::Pixmap out = dev->readPixels(dst);
  const auto* o            = static_cast<const uint8_t*>(out.data());
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 7; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const uint32_t s = (y % 2) * 3 + x % 3;
      const uint8_t* t = o + (y * 7 + x) * 4;
      EXPECT_EQ(t[0], 10 + s);
      EXPECT_EQ(t[1], 100 + s);
      EXPECT_EQ(t[2], 200 + s);
    }
}
