#include "scenedrawingfixture.h"

#include "graphics/sceneglobals.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The occlusion programs over small depth pictures.
class LightingSsao : public SceneDrawingGpu {
 protected:
  void TearDown() override {
    if (dev != nullptr) dev->waitIdle();
    sg.reset();
    SceneDrawingGpu::TearDown();
  }
  Vantor::Texture2d floats(uint32_t w, uint32_t h, const std::vector<float>& v) {
    Vantor::Pixmap pm(w, h, Vantor::TextureFormat::R32F);
    std::memcpy(pm.data(), v.data(), v.size() * 4);
    return dev->texture(pm, false);
  }
  Vantor::Texture2d bytes(uint32_t w, uint32_t h, const std::vector<uint8_t>& v) {
    Vantor::Pixmap pm(w, h, Vantor::TextureFormat::R8);
    std::memcpy(pm.data(), v.data(), v.size());
    return dev->texture(pm, false);
  }
  std::vector<uint8_t> read(const Vantor::StorageImage& img) {
    const Vantor::Pixmap pm = dev->readPixels(textureCast(img));
    const auto* p           = static_cast<const uint8_t*>(pm.data());
    return std::vector<uint8_t>(p, p + pm.dataSize());
  }
  void makeScene() {
    sg = std::make_unique<SceneGlobals>();
    sg->uboGlobalCpu.clipInfo = Vantor::Vec3(10 * 100000, 10 - 100000, 100000);
    sg->commitUbo(0);
    run([&](auto& enc) { sg->prepareGlobals(enc, 0); });
  }
  std::vector<uint8_t> blur(uint32_t w, uint32_t h, const std::vector<uint8_t>& ao, const std::vector<float>& z) {
    makeScene();
    const Vantor::Texture2d aoTex = bytes(w, h, ao);
    const Vantor::Texture2d zTex  = floats(w, h, z);
    Vantor::StorageImage out      = dev->image2d(Vantor::TextureFormat::R8, w, h);
    run([&](auto& enc) {
      enc.setBinding(0, out, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(2, aoTex, Vantor::Sampler::nearest());
      enc.setBinding(3, zTex, Vantor::Sampler::nearest());
      enc.setPipeline(shaders->ssaoBlur);
      enc.dispatchThreads(w, h, 1);
    });
    return read(out);
  }

  std::unique_ptr<SceneGlobals> sg;
};

}  // namespace

TEST_F(LightingSsao, BlurLeavesAFullyOccludedBlockAtZeroAndKeepsFlatValues) {
  const uint32_t w = 16, h = 8;
  std::vector<uint8_t> ao(w * h, 153);
  // The left 8 x 8 group holds only zeros, its tile reaches into the right block though: it is
  // blurred. A block whose whole tile is zero is written zero.
  std::vector<uint8_t> zeros(w * h, 0);
  const std::vector<float> z(w * h, 0.5f);
  for (uint8_t v : blur(w, h, zeros, z)) EXPECT_EQ(v, 0);
  // A flat value over a flat depth stays as it is.
  for (uint8_t v : blur(w, h, ao, z)) EXPECT_NEAR(int(v), 153, 1);
}

TEST_F(LightingSsao, BlurStaysWithinTheUnitRange) {
  const uint32_t w = 8, h = 8;
  std::vector<uint8_t> ao(w * h);
  for (size_t i = 0; i < ao.size(); ++i) ao[i] = i % 2 ? 255 : 250;
  std::vector<float> z(w * h);
  for (size_t i = 0; i < z.size(); ++i) z[i] = 0.2f + 0.01f * float(i % 5);
  for (uint8_t v : blur(w, h, ao, z)) {
    EXPECT_GE(v, 250);
    EXPECT_LE(v, 255);
  }
}

TEST_F(LightingSsao, SkyAndUnoccludedPixelsAreOpen) {
  const uint32_t w = 8, h = 8;
  makeScene();
  // The left half is sky, the right half a plane facing the camera, samples leave the screen.
  std::vector<float> z(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) z[y * w + x] = x < 4 ? 1.f : 0.5f;
  const Vantor::Texture2d zTex = floats(w, h, z);
  Vantor::Pixmap diffusePm(w, h, Vantor::TextureFormat::RGBA8), normalPm(w, h, Vantor::TextureFormat::R32U);
  std::memset(diffusePm.data(), 0, diffusePm.dataSize());
  std::memset(normalPm.data(), 0, normalPm.dataSize());
  const Vantor::Texture2d diffuse = dev->texture(diffusePm, false), normals = dev->texture(normalPm, false);
  Vantor::StorageImage out     = dev->image2d(Vantor::TextureFormat::R8, w, h);
  struct {
    Vantor::Matrix4x4 proj, projInv;
  } push{Vantor::Matrix4x4::mkIdentity(), Vantor::Matrix4x4::mkIdentity()};
  run([&](auto& enc) {
    enc.setBinding(0, out, Vantor::Sampler::nearest(), 0);
    enc.setBinding(1, sg->uboGlobal[SceneGlobals::V_Main]);
    enc.setBinding(2, diffuse, Vantor::Sampler::nearest());
    enc.setBinding(3, normals, Vantor::Sampler::nearest());
    enc.setBinding(4, zTex, Vantor::Sampler::nearest());
    enc.setPushData(push);
    enc.setPipeline(shaders->ssao);
    enc.dispatchThreads(w, h, 1);
  });
  for (uint8_t v : read(out)) EXPECT_EQ(v, 255);
}
