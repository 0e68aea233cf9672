// The high-quality fog on lavapipe: the sun-occlusion mask from the far cascade, the fog shadowed
// along the view ray by it, and the separable volumes against the single one.
#include "postpassesfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace postpasses;

using FogHighQuality = PostPassesGpu;

TEST_F(FogHighQuality, OcclusionMaskMarksTheSamplesTheFarCascadeLights) {
  const uint32_t w = 8, h = 4;
  // Depth 0.8 with one sky pixel, whose ray ends at 0.9999.
  std::vector<float> z(w * h, 0.8f);
  z[5] = 1.f;
  const Vantor::ZBuffer zb = depthOf(w, h, z);
  // The cascade covers the middle half of the screen across: the outer columns are outside it.
  const Vantor::Matrix4x4 shadow = scale(2, 1, 1);
  const struct {
    const char* what;
    float stored;
  } cases[] = {{"cascade at 0.5: the far part of each ray is lit", 0.5f},
               {"empty cascade: everything lit", 0.f},
               {"cascade at 1: only what lies outside it", 1.f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    makeScene(w, h, [&](auto& u) { u.viewShadowLwc[1] = shadow; });
    const Vantor::Texture2d sm = floats(16, 16, std::vector<float>(256, c.stored));
    Vantor::StorageImage mask  = dev->image2d(Vantor::TextureFormat::R32U, w, h);
    run([&](auto& enc) {
      enc.setBinding(2, zb, Vantor::Sampler::nearest());
      enc.setBinding(3, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(4, mask, Vantor::Sampler::nearest(), 0);
      enc.setBinding(5, sm, Resources::shadowSampler());
      enc.setPipeline(shaders->fogOcclusion);
      enc.dispatchThreads(w, h, 1);
    });
    const Vantor::Pixmap pm = dev->readPixels(textureCast(mask));
    const auto* bits        = static_cast<const uint32_t*>(pm.data());
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i    = y * w + x;
        const float ndcX  = (float(x) + 0.5f) / float(w) * 2 - 1;
        const float pz    = std::min(z[i], 0.9999f);
        const float noise = ign(float(x), float(y));
        for (int b = 0; b < 32; ++b) {
          const float t   = occlusionSample(b, noise);
          const float sz  = t * pz;
          // Samples within a rounding step of the stored depth may go either way.
          if (std::abs(sz - c.stored) < 1e-4f) continue;
          const bool lit = std::abs(ndcX * 2) > 1 || sz >= c.stored;
          EXPECT_EQ((bits[i] >> b) & 1u, lit ? 1u : 0u) << x << "," << y << " bit " << b;
        }
      }
  }
}

TEST_F(FogHighQuality, FogAddsTheSunOnlyOverTheLitStretchesOfTheRay) {
  const uint32_t w = 4, h = 2, W = 4, H = 2, D = 16;
  const float depth = 0.95f;
  std::vector<float> z(w * h, depth);
  z[7] = 1.f;  // sky: no fog
  const Vantor::ZBuffer zb = depthOf(w, h, z);
  const std::vector<uint32_t> masks = {0xFFFFFFFFu, 0u, 0x0000FFFFu, 0xFFFF0000u, 0xAAAAAAAAu, 0x1u, 0x80000000u, ~0u};
  const Vantor::Texture2d mask = words(w, h, masks);
  // The sun's share grows along the depth; the multiple scattering and transmittance are flat.
  const Vec4 sunSlope(1, 2, 4, 0), ms(0.1f, 0.2f, 0.3f, 0.25f);
  const Vantor::StorageImage sun  = volume(W, H, D, Vec4(), sunSlope);
  const Vantor::StorageImage msV  = volume(W, H, D, ms, Vec4());
  const float near = 1, far = 10;
  const float GSun = 2, exposure = 0.5f;
  makeScene(w, h, [&](auto& u) {
    u.clipInfo      = Vec3(near * far, near - far, far);
    u.GSunIntensity = GSun;
    u.exposure      = exposure;
  });
  const Vec4 clear(3, 3, 3, 1);
  const auto px = pass(w, h, clear, [&](auto& enc) {
    const Vantor::Sampler clamp = Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge);
    enc.setBinding(0, sun, clamp);
    enc.setBinding(1, msV, clamp);
    enc.setBinding(2, zb, Vantor::Sampler::nearest());
    enc.setBinding(3, sg->uboGlobal[SceneGlobals::V_Main]);
    enc.setBinding(4, mask, Vantor::Sampler::nearest());
    enc.setPipeline(shaders->fog3dHQ);
    enc.draw(nullptr, 0, 3);
  });
  auto lin        = [&](double d) { return near * far / ((near - far) * d + far); };
  const double frGeometry = (lin(depth) - lin(0)) / (lin(0.9999) - lin(0));
  double fr               = frGeometry;
  // The ramp read linearly between slice centres, clamped to the first and last.
  auto ramp = [&](double t) {
    if (t <= 0) return 0.0;
    return std::clamp(t * fr, 0.5 / D, 1 - 0.5 / D);
  };
  for (uint32_t i = 0; i < w * h; ++i) {
    const std::string at = std::to_string(i) + " mask " + std::to_string(masks[i]);
    // Over the sky the whole volume (its last slice) is added and the sky is not dimmed.
    const bool isSky  = z[i] >= 1.f;
    fr                = isSky ? 1.0 : frGeometry;
    const float noise = ign(float(i % w), float(i / w));
    double share      = 0;
    for (int b = 0; b < 32; ++b) {
      if (((masks[i] >> b) & 1u) == 0) continue;
      const double t0 = b == 0 ? 0.0 : occlusionSample(b, noise);
      const double t1 = b == 31 ? 1.0 : occlusionSample(b + 1, noise);
      share += ramp(t1) - ramp(t0);
    }
    const double k = GSun * exposure, a = isSky ? 0 : 1 - ms.w;
    // colour + scene x (1 - alpha)
    const Vec4 want(float((sunSlope.x * share + ms.x) * k + clear.x * (1 - a)),
                    float((sunSlope.y * share + ms.y) * k + clear.y * (1 - a)),
                    float((sunSlope.z * share + ms.z) * k + clear.z * (1 - a)), float(a + clear.w * (1 - a)));
    // Half floats in the volumes.
    expectNear(px[i], want, 0.005f, at);
  }
}

TEST_F(FogHighQuality, SeparableVolumesAddUpToTheSingleVolume) {
  const uint32_t W = 8, H = 4, D = 8;
  const Vantor::Texture2d trans  = colours(4, 4, std::vector<Vec4>(16, Vec4(0.8f, 0.7f, 0.6f, 1)));
  const Vantor::Texture2d multi  = colours(4, 4, std::vector<Vec4>(16, Vec4(0.05f, 0.04f, 0.03f, 1)));
  const Vantor::Texture2d clouds = colours(2, 1, std::vector<Vec4>(2, Vec4(0, 0, 0, 0.5f)));
  makeScene(W, H, [&](auto& u) {
    // A camera 5 m up looking along the depth axis, 100 m deep.
    u.viewProjectLwcInv = scale(10000, 10000, 10000);
    u.sunDir            = Vec3::normalize(Vec3(0.3f, 0.5f, 0.8f));
    u.plPosY            = 5;
    u.GSunIntensity     = 128000;
  });
  const Vantor::StorageImage single = dev->image3d(Vantor::TextureFormat::RGBA16F, W, H, D);
  const Vantor::StorageImage sunV   = dev->image3d(Vantor::TextureFormat::RGBA16F, W, H, D);
  const Vantor::StorageImage msV    = dev->image3d(Vantor::TextureFormat::RGBA16F, W, H, D);
  const Vantor::Sampler clamp       = Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge);
  run([&](auto& enc) {
    for (bool sep : {false, true}) {
      enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(1, trans, clamp);
      enc.setBinding(2, multi, clamp);
      enc.setBinding(3, clouds, clamp);
      enc.setBinding(4, sep ? sunV : single, Vantor::Sampler::nearest(), 0);
      if (sep) enc.setBinding(5, msV, Vantor::Sampler::nearest(), 0);
      enc.setPipeline(sep ? shaders->fogViewLutSep : shaders->fogViewLut3d);
      enc.dispatchThreads(W, H, 1);
    }
  });
  // Read both through the fog passes at a few depths: the single volume with the plain fog, the
  // pair with the high-quality fog and a mask that lights the whole ray.
  const uint32_t w = 4, h = 2;
  std::vector<float> z;
  for (uint32_t i = 0; i < w * h; ++i) z.push_back(0.1f + 0.1f * float(i));
  const Vantor::ZBuffer zb = depthOf(w, h, z);
  const Vantor::Texture2d allLit = words(w, h, std::vector<uint32_t>(w * h, ~0u));
  makeScene(w, h, [&](auto& u) {
    u.clipInfo      = Vec3(10, -9, 10);
    u.GSunIntensity = 1;
  });
  const auto plain = pass(w, h, Vec4(), [&](auto& enc) {
    enc.setBinding(0, single, clamp);
    enc.setBinding(2, zb, Vantor::Sampler::nearest());
    enc.setBinding(3, sg->uboGlobal[SceneGlobals::V_Main]);
    enc.setPipeline(shaders->fog);
    enc.draw(nullptr, 0, 3);
  });
  const auto hq = pass(w, h, Vec4(), [&](auto& enc) {
    enc.setBinding(0, sunV, clamp);
    enc.setBinding(1, msV, clamp);
    enc.setBinding(2, zb, Vantor::Sampler::nearest());
    enc.setBinding(3, sg->uboGlobal[SceneGlobals::V_Main]);
    enc.setBinding(4, allLit, Vantor::Sampler::nearest());
    enc.setPipeline(shaders->fog3dHQ);
    enc.draw(nullptr, 0, 3);
  });
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_GT(plain[i].x, 0.f) << i;
    const float tol = 0.005f * std::max({std::abs(plain[i].x), std::abs(plain[i].y), std::abs(plain[i].z), 1e-6f});
    EXPECT_NEAR(hq[i].x, plain[i].x, tol) << i;
    EXPECT_NEAR(hq[i].y, plain[i].y, tol) << i;
    EXPECT_NEAR(hq[i].z, plain[i].z, tol) << i;
    EXPECT_NEAR(hq[i].w, plain[i].w, 1e-3f) << i;
  }
}

TEST_F(FogHighQuality, OverTheSkyTheSkyAndTheFogAddUpToTheSkyView) {
  const uint32_t w = 4, h = 2, W = 4, H = 2, D = 8;
  const std::vector<float> z(w * h, 1.f);
  const Vantor::ZBuffer zb = depthOf(w, h, z);
  const Vec4 skyView(0.004f, 0.006f, 0.008f, 1);
  const Vantor::Texture2d viewLut = colours(8, 8, std::vector<Vec4>(64, skyView));
  const Vantor::Texture2d noCloud = colours(1, 1, {Vec4()});
  // The volumes' last slices hold a third and a sixth of the sky view.
  const Vantor::StorageImage sunV = volume(W, H, D, Vec4(), Vec4(skyView.x / 3, skyView.y / 3, skyView.z / 3, 0));
  const Vantor::StorageImage msV  = volume(W, H, D, Vec4(0, 0, 0, 0.5f), Vec4(skyView.x / 6, skyView.y / 6, skyView.z / 6, 0));
  const Vantor::Texture2d allLit  = words(w, h, std::vector<uint32_t>(w * h, ~0u));
  const Vantor::Texture2d unlit   = words(w, h, std::vector<uint32_t>(w * h, 0u));
  const float GSun = 1000, exposure = 2;
  makeScene(w, h, [&](auto& u) {
    u.clipInfo      = Vec3(10, -9, 10);
    u.GSunIntensity = GSun;
    u.exposure      = exposure;
  });
  const Vantor::Sampler clamp = Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge);
  const double last = (D - 0.5) / D;  // the last slice's centre fraction
  const struct {
    const char* what;
    bool hq;
    const Vantor::Texture2d* mask;
    double sunPart;  // of the sun volume's last slice that the fog gives back
  } cases[] = {
      {"low quality: the single volume", false, nullptr, 1},
      {"high quality, lit ray", true, &allLit, 1},
      {"high quality, shadowed ray: the sky loses the sun's share", true, &unlit, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto px = pass(w, h, Vec4(), [&](auto& enc) {
      enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(3, viewLut, clamp);
      enc.setBinding(4, sunV, clamp);
      if (c.hq) enc.setBinding(5, msV, clamp);
      for (size_t i = 6; i < 10; ++i) enc.setBinding(i, noCloud, Vantor::Sampler::nearest());
      enc.setPipeline(c.hq ? shaders->skySep : shaders->sky);
      enc.draw(nullptr, 0, 3);
      enc.setBinding(0, sunV, clamp);
      if (c.hq) enc.setBinding(1, msV, clamp);
      enc.setBinding(2, zb, Vantor::Sampler::nearest());
      enc.setBinding(3, sg->uboGlobal[SceneGlobals::V_Main]);
      if (c.hq) enc.setBinding(4, *c.mask, Vantor::Sampler::nearest());
      enc.setPipeline(c.hq ? shaders->fog3dHQ : shaders->fog);
      enc.draw(nullptr, 0, 3);
    });
    // The single volume at low quality is the sun volume alone (the other is not bound).
    const double sunShare = 1.0 / 3 * last * c.sunPart, msShare = c.hq ? 1.0 / 6 * last : 0.0;
    const double keep     = 1 - 1.0 / 3 * last - msShare + sunShare + msShare;
    for (size_t i = 0; i < px.size(); ++i) {
      const Vec4 want(float(skyView.x * keep * GSun * exposure), float(skyView.y * keep * GSun * exposure),
                      float(skyView.z * keep * GSun * exposure), 1);
      // The sky's dither of an 11-11-10-bit target and the half floats of the volumes.
      expectNear(px[i], want, 0.01f, std::to_string(i));
    }
  }
}

}  // namespace
