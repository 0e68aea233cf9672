#include "scenedrawingfixture.h"

#include "graphics/sceneglobals.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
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

  // Both passes over a depth picture seen through `proj`: the raw occlusion and the blurred one.
  std::pair<std::vector<uint8_t>, std::vector<uint8_t>> occlusion(uint32_t w, uint32_t h, const std::vector<float>& z,
                                                                  const Vantor::Matrix4x4& proj) {
    makeScene();
    const Vantor::Texture2d zTex = floats(w, h, z);
    Vantor::Pixmap diffusePm(w, h, Vantor::TextureFormat::RGBA8), normalPm(w, h, Vantor::TextureFormat::R32U);
    std::memset(diffusePm.data(), 0, diffusePm.dataSize());
    std::memset(normalPm.data(), 0, normalPm.dataSize());
    const Vantor::Texture2d diffuse = dev->texture(diffusePm, false), normals = dev->texture(normalPm, false);
    Vantor::StorageImage raw = dev->image2d(Vantor::TextureFormat::R8, w, h);
    Vantor::StorageImage out = dev->image2d(Vantor::TextureFormat::R8, w, h);
    struct {
      Vantor::Matrix4x4 proj, projInv;
    } push{proj, proj};
    push.projInv.inverse();
    run([&](auto& enc) {
      enc.setBinding(0, raw, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(2, diffuse, Vantor::Sampler::nearest());
      enc.setBinding(3, normals, Vantor::Sampler::nearest());
      enc.setBinding(4, zTex, Vantor::Sampler::nearest());
      enc.setPushData(push);
      enc.setPipeline(shaders->ssao);
      enc.dispatchThreads(w, h, 1);
      enc.setBinding(0, out, Vantor::Sampler::nearest(), 0);
      enc.setBinding(1, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(2, raw, Vantor::Sampler::nearest());
      enc.setBinding(3, zTex, Vantor::Sampler::nearest());
      enc.setPipeline(shaders->ssaoBlur);
      enc.dispatchThreads(w, h, 1);
    });
    return {read(raw), read(out)};
  }

  std::unique_ptr<SceneGlobals> sg;
};

// The depth picture of a flat rectangular wall, `width` x `height` cm, its centre `dist` cm straight
// ahead, turned `angle` degrees about the vertical away from facing the camera; sky around it. The
// view looks along +z with y down, as the renderer's projection has it.
std::vector<float> wallDepth(uint32_t w, uint32_t h, const Vantor::Matrix4x4& proj, double angle, double dist,
                             double width, double height) {
  const double a = angle * 3.14159265358979323846 / 180;
  const double nx = -std::sin(a), nz = -std::cos(a);  // the normal, towards the camera
  const double tx = std::cos(a), tz = -std::sin(a);   // across the wall
  std::vector<float> z(size_t(w) * h, 1.f);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const double dx = ((x + 0.5) / w * 2 - 1) / proj[0][0], dy = ((y + 0.5) / h * 2 - 1) / proj[1][1];
      const double den = dx * nx + nz;
      if (std::abs(den) < 1e-9) continue;
      const double s = dist * nz / den;  // the distance along z to the plane through (0, 0, dist)
      if (s <= 10) continue;
      const double across = dx * s * tx + (s - dist) * tz;
      if (std::abs(across) > width / 2 || std::abs(dy * s) > height / 2) continue;
      z[size_t(y) * w + x] = float((proj[2][2] * s + proj[3][2]) / s);
    }
  return z;
}

// The depth picture of a floor `below` cm under the eye meeting a wall `ahead` cm in front of it that
// faces the camera, 4 m high; sky above. The view looks along +z with y down.
std::vector<float> creaseDepth(uint32_t w, uint32_t h, const Vantor::Matrix4x4& proj, double below, double ahead) {
  std::vector<float> z(size_t(w) * h, 1.f);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const double dy = ((y + 0.5) / h * 2 - 1) / proj[1][1];
      double s        = ahead;  // the wall, unless the floor comes first
      if (dy > 0 && below / dy < s) s = below / dy;
      if (dy * s < below - 400) continue;
      z[size_t(y) * w + x] = float((proj[2][2] * s + proj[3][2]) / s);
    }
  return z;
}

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

TEST_F(LightingSsao, FlatWallsAreOpenAtEveryAngle) {
  // Nothing stands in front of a flat wall, at a grazing angle as much as facing the camera: its
  // occlusion is none wherever the view meets it, up to its edges against the sky, with no pattern
  // of the work groups in it.
  const uint32_t w = 128, h = 96;
  Vantor::Matrix4x4 proj;
  proj.perspective(40, float(w) / float(h), 10, 100000);
  const struct {
    const char* what;
    double angle, dist;
  } walls[] = {
      {"facing the camera", 0, 1500},
      {"turned 45 degrees", 45, 1500},
      {"at a grazing angle", 80, 1500},
      {"at a grazing angle, near", 82, 800},
      {"at a grazing angle, far", 78, 4000},
  };
  for (const auto& wall : walls) {
    SCOPED_TRACE(wall.what);
    const std::vector<float> z = wallDepth(w, h, proj, wall.angle, wall.dist, 6000, 600);
    const auto [raw, blurred]  = occlusion(w, h, z, proj);
    size_t onWall = 0, darkRaw = 0, darkBlurred = 0;
    int lowest    = 255;
    std::string where;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        if (z[i] >= 1.f) continue;
        ++onWall;
        darkRaw += raw[i] < 250 ? 1 : 0;
        darkBlurred += blurred[i] < 250 ? 1 : 0;
        if (blurred[i] < lowest) {
          lowest = blurred[i];
          where  = std::to_string(x) + "," + std::to_string(y);
        }
      }
    ASSERT_GT(onWall, size_t(w) * h / 20) << "the wall is in view";
    EXPECT_EQ(darkRaw, 0u);
    EXPECT_EQ(darkBlurred, 0u) << "darkest " << lowest << " at " << where;
  }
}

TEST_F(LightingSsao, ACreaseIsShadedByTheWholeGroupsSamples) {
  // Where a floor meets a wall the first iteration's samples, all close to the normal, find the wall
  // or not at all, and enough pixels change for the group to sample on. Each pixel's estimate then
  // rests on more samples, about half of the hemisphere open: no pixel near the crease is black.
  // A group whose later subgroups stopped after the first iteration (they read the count of changed
  // pixels after the next iteration had cleared it) left rows of all-or-nothing pixels there.
  const uint32_t w = 128, h = 96;
  Vantor::Matrix4x4 proj;
  proj.perspective(30, float(w) / float(h), 10, 100000);
  const std::vector<float> z   = creaseDepth(w, h, proj, 180, 1000);
  const std::vector<uint8_t> raw = occlusion(w, h, z, proj).first;
  size_t occluded = 0, black = 0;
  std::string where;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (z[i] >= 1.f) continue;
      occluded += raw[i] < 250 ? 1 : 0;
      if (raw[i] < 40) {
        if (black++ < 8) where += " " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  EXPECT_GT(occluded, size_t(w)) << "the crease is occluded along its length";
  EXPECT_EQ(black, 0u) << "black pixels at" << where;
}
