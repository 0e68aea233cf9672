// The water reflections on lavapipe over a small G-buffer of water and land: the exact Fresnel
// term, the sky along the reflected ray (none under water), the flattening of downward rays, and
// the screen-space march's hits and occlusion in the stashed opaque scene.
#include "postpassesfixture.h"

#include "morrak.h"

#include <game_kit/graphics/gbuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace postpasses;
using game_kit::SyntheticGBuffer;

constexpr double kPi = 3.14159265358979323846;

// The sky table: the same along every azimuth, rising with the altitude row.
constexpr uint32_t LutW = 2, LutH = 16;
Vec3 lutRow(uint32_t r) {
  return Vec3(0.01f * float(r + 1), 0.02f, 0.04f);
}

Vec3 skyAlong(Vec3 d) {
  d               = Vec3::normalize(d);
  const double a  = std::asin(std::clamp(double(d.y), -1.0, 1.0));
  const double v  = 0.5 + 0.5 * (a > 0 ? 1 : a < 0 ? -1 : 0) * std::sqrt(std::abs(a) * 2 / kPi);
  const double c  = std::clamp(v * LutH - 0.5, 0.0, double(LutH - 1));
  const auto r0   = uint32_t(std::floor(c));
  const auto r1   = std::min(r0 + 1, LutH - 1);
  const double f  = c - r0;
  return lutRow(r0) * float(1 - f) + lutRow(r1) * float(f);
}

double fresnel(double cosI, double eta) {
  cosI              = std::clamp(cosI, 0.0, 1.0);
  const double sinT = eta * std::sqrt(std::max(0.0, 1 - cosI * cosI));
  if (sinT >= 1) return 1;
  const double cosT = std::sqrt(std::max(0.0, 1 - sinT * sinT));
  const double rs   = (eta * cosI - cosT) / (eta * cosI + cosT);
  const double rp   = (eta * cosT - cosI) / (eta * cosT + cosI);
  return 0.5 * (rs * rs + rp * rp);
}

using WaterReflections = PostPassesGpu;

TEST_F(WaterReflections, FresnelWeightedSkyOrWhatTheMarchHits) {
  const uint32_t w = 4, h = 2;
  const uint8_t grey[3] = {128, 128, 128};
  const float waterZ    = 0.9f;
  const Vec3 normals[3] = {Vec3(0, 0, -1), Vec3::normalize(Vec3(0.3f, 1, -1)), Vec3(0, 1, 0)};
  SyntheticGBuffer g(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < 3; ++x) g.set(x, y, grey, SyntheticGBuffer::Water, normals[x], waterZ);
    g.set(3, y, grey, 0, Vec3(0, 0, -1), 0.5f);  // land: no reflection
  }
  const Vantor::Texture2d diffuse = dev->texture(pixmap(w, h, Vantor::TextureFormat::RGBA8, g.diffuse), false);
  const Vantor::Texture2d normal  = words(w, h, g.normals);
  const Vantor::ZBuffer zb        = depthOf(w, h, g.depth);
  std::vector<Vec4> lut;
  for (uint32_t r = 0; r < LutH; ++r)
    for (uint32_t c = 0; c < LutW; ++c) lut.push_back(Vec4(lutRow(r).x, lutRow(r).y, lutRow(r).z, 1));
  const Vantor::Texture2d sky    = colours(LutW, LutH, lut);
  const Vec3 opaqueClr(5, 6, 7);
  const Vantor::Texture2d opaque = colours(w, h, std::vector<Vec4>(w * h, Vec4(opaqueClr.x, opaqueClr.y, opaqueClr.z, 1)));

  const Vec3 cam(0, 0, -1);
  const float GSun = 10, exposure = 0.5f;
  const struct {
    const char* what;
    bool under, ssr;
    float opaqueDepth;
  } cases[] = {
      {"above water: the sky", false, false, 1.f},
      {"under water: no sky", true, false, 1.f},
      {"the march finds nothing behind an empty scene", false, true, 1.f},
      {"the march hits the scene in front of the water", false, true, 0.2f},
      {"under water the march still hits the scene", true, true, 0.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    makeScene(w, h, [&](auto& u) {
      u.camPos        = cam;
      u.underWater    = c.under ? 1 : 0;
      u.GSunIntensity = GSun;
      u.exposure      = exposure;
      u.clipInfo      = Vec3(10, -9, 10);
    });
    const Vantor::Texture2d opaqueDepth = floats(w, h, std::vector<float>(w * h, c.opaqueDepth));
    const Vec4 clear(1, 2, 3, 0.5f);
    const auto px = pass(w, h, clear, [&](auto& enc) {
      enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(1, opaque, Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge));
      enc.setBinding(2, diffuse, Vantor::Sampler::nearest());
      enc.setBinding(3, normal, Vantor::Sampler::nearest());
      enc.setBinding(4, zb, Vantor::Sampler::nearest());
      enc.setBinding(5, opaqueDepth, Vantor::Sampler::nearest());
      enc.setBinding(6, sky, Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge));
      enc.setPipeline(c.ssr ? shaders->waterReflectionSSR : shaders->waterReflection);
      // As the renderer draws it: with mesh shaders (Mesa 25's lavapipe) one work group per tile
      // of 8 x 8 pixels, else one full-screen triangle.
      if (Morrak::options().doMeshShading)
        enc.dispatchMesh((w + 7) / 8, (h + 7) / 8, 1);
      else
        enc.draw(nullptr, 0, 3);
    });
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i       = y * w + x;
        const std::string at = std::to_string(x) + "," + std::to_string(y);
        if (x == 3) {
          expectNear(px[i], clear, 1e-5f, "land " + at);
          continue;
        }
        // The march's outcome is certain for the two normals facing straight back and grazing.
        if (c.ssr && c.opaqueDepth < 1 && x == 1) continue;
        const Vec3 start((float(x) + 0.5f) / float(w) * 2 - 1, (float(y) + 0.5f) / float(h) * 2 - 1, waterZ);
        const Vec3 view = Vec3::normalize(start - cam);
        const Vec3 n    = game_kit::unpackNormal(g.normals[i]);
        Vec3 refl       = view - n * (2 * Vec3::dotProduct(view, n));
        if (!c.under && refl.y < 0) refl = Vec3::normalize(Vec3(refl.x, 0, refl.z));
        const double f = fresnel(std::abs(Vec3::dotProduct(view, n)), c.under ? 1.52 : 1 / 1.52);
        const Vec3 skyClr = c.under ? Vec3() : skyAlong(refl) * (GSun * exposure);
        Vec3 got = skyClr;
        if (c.ssr && c.opaqueDepth < 1) {
          // Towards the camera the first step already lies behind the opaque scene and hits it;
          // away from it every step lies behind the water's own start: occluded, a tenth of the
          // sky, as the opaque surface is in front of the water.
          got = refl.z < 0 ? opaqueClr : skyClr * 0.1f;
        }
        Vec4 want = clear;
        if (f > 0.0001) {
          const Vec3 add = got * Vec3(0.8f, 0.9f, 1.f) * float(f);
          want           = Vec4(clear.x + add.x, clear.y + add.y, clear.z + add.z, clear.w);
        }
        expectNear(px[i], want, 1e-3f, at);
      }
  }
}

}  // namespace
