/*
 * Draws the deferred lighting and tonemapping programs over tiny pictures made on the CPU and
 * compares the pixels read back with the same formulas worked out here. A lighting test first
 * calls upload(), which makes the textures and the depth buffer, and makeScene(), which fills the
 * scene block. Then pass() attaches that depth buffer, and its callback binds through
 * bindGBuffer() and draws. The tonemapping tests need no G-buffer and go through run() and
 * readPixels() directly. Two plain tests check the tone curve and the video settings without a
 * device, and the expected values of the GPU tests lean on both.
 */
#include "postpassesfixture.h"

#include "graphics/lightgroup.h"
#include "graphics/renderer.h"
#include "graphics/sceneglobals.h"
#include "morrak_shader.h"
#include "test_shader.h"

#include <game_kit/graphics/gbuffer.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vantor::Vec3;
using Vantor::Vec4;
using game_kit::SyntheticGBuffer;

constexpr double kPi = 3.14159265358979323846;

using postpasses::pixmap;

// The deferred passes' programs over small G-buffers made on the CPU, read back and compared with
// the formulas they implement. The scene block is the one the scene globals upload.
class LightingPasses : public postpasses::PostPassesGpu {
 protected:
  // Must come before pass() and bindGBuffer(), which use the members set here. A second call
  // replaces them, so a test can change the depth between its cases.
  void upload(const SyntheticGBuffer& g) {
    diffuse = dev->texture(pixmap(g.w, g.h, Vantor::TextureFormat::RGBA8, g.diffuse), false);
    normals = dev->texture(pixmap(g.w, g.h, Vantor::TextureFormat::R32U, g.normals), false);
    // Depth goes up as a plain R32F texture first; fillDepth() then writes it into the depth
    // buffer that the passes attach and sample.
    const Vantor::Texture2d d = dev->texture(pixmap(g.w, g.h, Vantor::TextureFormat::R32F, g.depth), false);
    zbuffer = dev->zbuffer(Vantor::TextureFormat::Depth32F, g.w, g.h);
    fillDepth(zbuffer, d);
  }

  // Runs `draw` in a pass over a RGBA32F scene colour cleared to `clear`, depth read-only.
  std::vector<Vec4> pass(uint32_t w, uint32_t h, Vec4 clear,
                         const std::function<void(Vantor::Encoder<Vantor::CommandBuffer>&)>& draw) {
    // The target has to match the size of the G-buffer given to upload(), since the depth buffer
    // made there is attached beside it.
    Vantor::Attachment out = dev->attachment(Vantor::TextureFormat::RGBA32F, w, h);
    run([&](auto& enc) {
      // Read-only depth lets the sun and point light tests sample the same buffer at binding 3
      // while it is attached. The clear colour is kept under the draw, so a caller can tell added
      // light from replaced colour and from untouched pixels.
      enc.setFramebuffer({{out, clear, Vantor::Preserve}}, {zbuffer, Vantor::Readonly});
      draw(enc);
    });
    return readColours(out);
  }

  // Bindings 0 to 2 are common to the ambient, sun and point light programs; those from 3 on are
  // left to each test. Sampling is nearest because the normals are packed integers, which cannot
  // be filtered.
  void bindGBuffer(Vantor::Encoder<Vantor::CommandBuffer>& enc) {
    enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
    enc.setBinding(1, diffuse, Vantor::Sampler::nearest());
    enc.setBinding(2, normals, Vantor::Sampler::nearest());
  }


  Vantor::Texture2d diffuse, normals;
  Vantor::ZBuffer zbuffer;
};

// The tolerance is 0.001 of the largest wanted channel, and at least 0.001. For a wanted (20, 1,
// 0) each channel may be off by 0.02, so a small channel beside a large one is checked more
// loosely.
void expectRgb(const Vec4& got, const Vec3& want, const std::string& what) {
  const float tol = 1e-3f * std::max({1.f, std::abs(want.x), std::abs(want.y), std::abs(want.z)});
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Reads three bytes only, so it also takes a pointer to an RGBA pixel of the G-buffer, whose
// fourth byte holds the hint bits.
Vec3 albedo(const uint8_t rgb[3]) {
  return Vec3(float(game_kit::textureAlbedo(rgb[0] / 255.0)), float(game_kit::textureAlbedo(rgb[1] / 255.0)),
              float(game_kit::textureAlbedo(rgb[2] / 255.0)));
}

// Grey has equal channels; orange has three different ones, so a mix-up of channels shows.
const uint8_t kGrey[3]   = {128, 128, 128};
const uint8_t kOrange[3] = {230, 120, 20};

}  // namespace

TEST(LightingColour, AlbedoMapsThroughTheInverseToneCurve) {
  // The inverse has to undo the curve closely, because later tests take their expected colours
  // from these CPU helpers.
  for (double x : {0.0, 0.1, 0.5, 0.9})
    EXPECT_NEAR(game_kit::acesTonemap(game_kit::acesTonemapInv(x)), x, 1e-9) << x;
  // White stored albedo is bright, black nearly zero (the curve's floor of 0.001 keeps it above).
  EXPECT_GT(game_kit::textureAlbedo(1.0), 1.0);
  EXPECT_LT(game_kit::textureAlbedo(0.0), 0.02);
  EXPECT_GT(game_kit::textureAlbedo(0.0), 0.0);
}

TEST(LightingVideoSettings, PushBlockFromTheVideoSettings) {
  const struct {
    float brightness, contrast, gamma;
    Renderer::VideoSettings want;
  } cases[] = {
      {0.5f, 0.5f, 0.5f, {0, 1, 0.45454544f, 1}},
      {1.0f, 0.5f, 0.5f, {0.05f, 1, 0.45454544f, 1}},
      {0.5f, 1.5f, 0.5f, {0, 0.01f, 0.45454544f, 1}},
      {0.5f, 3.0f, 0.5f, {0, 0.01f, 0.45454544f, 1}},
      {0.5f, 0.5f, 0.0f, {0, 1, 45.454544f, 1}},
      {0.0f, 0.0f, 1.0f, {-0.05f, 1.5f, 0.22727272f, 1}},
  };
  for (const auto& c : cases) {
    Renderer::Settings s;
    s.zVidBrightness = c.brightness;
    s.zVidContrast   = c.contrast;
    s.zVidGamma      = c.gamma;
    const Renderer::VideoSettings v = Renderer::videoSettings(s);
    SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.gamma);
    EXPECT_FLOAT_EQ(v.brightness, c.want.brightness);
    EXPECT_FLOAT_EQ(v.contrast, c.want.contrast);
    EXPECT_FLOAT_EQ(v.gamma, c.want.gamma);
    EXPECT_EQ(v.mulExposure, 1.f);
  }
}

TEST_F(LightingPasses, AmbientAddsSkyIrradianceAndAmbientOverGeometryOnly) {
  const uint32_t w = 4, h = 4;
  SyntheticGBuffer g(w, h);
  g.fill(kGrey, 0, Vec3(0, 1, 0), 0.5f);
  // Up, down, sideways and a slanted normal: together they reach both sides of the irradiance
  // table and a blend of two axes.
  const Vec3 normals[] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0.6f, 0, -0.8f}};
  for (uint32_t x = 0; x < 4; ++x) g.set(x, 0, kOrange, 0, normals[x], 0.5f);
  g.set(3, 3, kGrey, 0, Vec3(0, 1, 0), 1.f);  // sky
  upload(g);
  // The irradiance cells (axis, side): distinct per cell.
  std::vector<float> irr;
  // The side is the outer loop, so cell (axis, side) lies at side * 3 + axis, row by row in the 3
  // x 2 texture. The lookup in the expected value relies on this order. Red tells the axis and
  // green the side: axis 1 on side 1 holds (2, 1, 0.25).
  for (int side = 0; side < 2; ++side)
    for (int axis = 0; axis < 3; ++axis) irr.insert(irr.end(), {float(axis + 1), float(side + 1) * 0.5f, 0.25f, 1});
  const Vantor::Texture2d irrLut = dev->texture(pixmap(3, 2, Vantor::TextureFormat::RGBA32F, irr), false);
  // An even 0.5 halves the added light on every geometry pixel, whatever the sampling position.
  const std::vector<float> aoVals(w * h, 0.5f);
  const Vantor::Texture2d ao = dev->texture(pixmap(w, h, Vantor::TextureFormat::R32F, aoVals), false);

  const Vec3 amb(0.1f, 0.2f, 0.3f);
  makeScene(w, h, [&](auto& u) {
    u.lightAmb = amb;
    u.exposure = 2;
  });
  const Vec4 clear(0.5f, 0.25f, 0.125f, 0);
  for (bool ssao : {false, true}) {
    SCOPED_TRACE(ssao ? "with ssao" : "without");
    const auto px = pass(w, h, clear, [&](auto& enc) {
      bindGBuffer(enc);
      enc.setBinding(3, irrLut, Vantor::Sampler::nearest());
      if (ssao) enc.setBinding(4, ao, Vantor::Sampler::nearest());
      enc.setPipeline(ssao ? shaders->ambientLightSsao : shaders->ambientLight);
      // Three vertices without a vertex buffer: the program makes its own triangle over the whole
      // target.
      enc.draw(nullptr, 0, 3);
    });
    const Vec3 night = Vec3(0.3f, 0.26f, 1.f) * 0.36f;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = y * w + x;
        const std::string at = std::to_string(x) + "," + std::to_string(y);
        if (g.depth[i] >= 1.f) {
          expectRgb(px[i], Vec3(clear.x, clear.y, clear.z), "sky " + at);
          continue;
        }
        // Taken from the packed word and not from the list above, so the rounding of the packing
        // is in the expected value too.
        const Vec3 n = game_kit::unpackNormal(g.normals[i]);
        Vec3 sky;
        // The squares of a unit normal's components add up to 1 and serve as blend weights, and
        // the sign picks the side. For (0.6, 0, -0.8) that is 0.36 x (1, 1, 0.25) + 0.64 x (3,
        // 0.5, 0.25) = (2.28, 0.68, 0.25).
        for (int axis = 0; axis < 3; ++axis) {
          const float c    = axis == 0 ? n.x : axis == 1 ? n.y : n.z;
          const int side   = c >= 0 ? 1 : 0;
          const float* cell = &irr[size_t(side * 3 + axis) * 4];
          sky += Vec3(cell[0], cell[1], cell[2]) * (c * c);
        }
        // The night tint weighs 1 for a normal pointing up, 0.75 sideways and 0.5 down, each
        // divided by pi.
        const Vec3 a    = amb + night * float((0.25 * n.y + 0.75) / kPi);
        // The last factor is the exposure of 2 set in the scene block. The sum goes on top of the
        // clear colour, as the pass blends additively.
        const Vec3 lum  = (sky + a) * albedo(&g.diffuse[i * 4]) * (ssao ? 0.5f : 1.f) * 2.f;
        expectRgb(px[i], Vec3(clear.x, clear.y, clear.z) + lum, at);
      }
  }
}

TEST_F(LightingPasses, SunLightsLambertSkipsFlatAndSkyAndTheHiddenSun) {
  const uint32_t w = 4, h = 2;
  SyntheticGBuffer g(w, h);
  const Vec3 up(0, 1, 0);
  g.set(0, 0, kGrey, 0, up, 0.5f);
  g.set(1, 0, kOrange, 0, Vec3(0, 0.6f, 0.8f), 0.5f);
  // Faces the sun like pixel 0 but carries the Flat bit, so only the bit can keep it dark.
  g.set(2, 0, kGrey, SyntheticGBuffer::Flat, up, 0.5f);
  g.set(3, 0, kGrey, 0, Vec3(0, -1, 0), 0.5f);
  g.set(0, 1, kGrey, 0, up, 1.f);
  // The alpha test bit must make no difference to the sunlight.
  g.set(1, 1, kGrey, SyntheticGBuffer::AlphaTest, up, 0.25f);
  g.set(2, 1, kGrey, 0, Vec3(0.8f, 0.6f, 0), 0.75f);
  g.set(3, 1, kGrey, 0, up, 0.5f);
  upload(g);
  const Vec3 sunClr(128000, 64000, 32000);
  const struct {
    const char* what;
    Vec3 sunDir;
    bool visible;
  } cases[] = {
      {"sun above", Vantor::Vec3::normalize(Vec3(0.3f, 0.8f, 0.5f)), true},
      // Below the horizon the planet hides the sun from every lit surface.
      {"sun below the horizon", Vantor::Vec3::normalize(Vec3(0.3f, -0.05f, 0.95f)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    makeScene(w, h, [&](auto& u) {
      u.sunDir   = c.sunDir;
      u.lightCl  = sunClr;
      u.exposure = 0.001f;
    });
    // A clear value that no lit pixel is expected to have: the sky must keep the 7, while geometry
    // replaces it, alpha included, instead of adding to it.
    const Vec4 clear(7, 7, 7, 7);
    const auto px = pass(w, h, clear, [&](auto& enc) {
      const Vec3 origin(0, 0, 0);
      enc.setPushData(origin);
      bindGBuffer(enc);
      enc.setBinding(3, zbuffer, Vantor::Sampler::nearest());
      enc.setPipeline(shaders->directLight);
      enc.draw(nullptr, 0, 3);
    });
    for (size_t i = 0; i < px.size(); ++i) {
      const std::string at = std::to_string(i);
      if (g.depth[i] >= 1.f) {
        expectRgb(px[i], Vec3(7, 7, 7), "sky keeps its colour " + at);
        continue;
      }
      const Vec3 n = game_kit::unpackNormal(g.normals[i]);
      // The hint bits sit in the alpha byte of the diffuse texture. For pixel 1, normal (0, 0.6,
      // 0.8) under the high sun gives (0.48 + 0.40) / 0.99, about 0.89; the downward normal gives
      // a negative product, which is cut to 0.
      float light  = g.diffuse[i * 4 + 3] & SyntheticGBuffer::Flat ? 0.f : std::max(0.f, Vec3::dotProduct(c.sunDir, n));
      // With the low sun the same pixel 1 would still get about 0.73 from the dot product alone,
      // so this row shows that the horizon is tested separately.
      if (!c.visible) light = 0;
      const Vec3 want = albedo(&g.diffuse[i * 4]) * sunClr * float(light / kPi * 0.001);
      expectRgb(px[i], want, at);
      EXPECT_EQ(px[i].w, 0.f) << at;
    }
  }
}

TEST_F(LightingPasses, SunCascadeIsChosenByTheCloseUpSlice) {
  const uint32_t w = 4, h = 4;
  SyntheticGBuffer g(w, h);
  const Vec3 n(0, 0, -1);
  g.fill(kGrey, 0, n, 0.5f);
  upload(g);
  // Cascade 0 shadows everything it covers, cascade 1 nothing.
  const std::vector<float> one(16 * 16, 1.f), zero(16 * 16, 0.f);
  const Vantor::Texture2d sh0 = dev->texture(pixmap(16, 16, Vantor::TextureFormat::R32F, one), false);
  const Vantor::Texture2d sh1 = dev->texture(pixmap(16, 16, Vantor::TextureFormat::R32F, zero), false);
  const struct {
    const char* what;
    float closeupFar;
    bool lit;
  } cases[] = {
      {"cascade 1 sees nothing beyond the slice: the close cascade", 0.5f, false},
      {"cascade 1 reaches the slice: the far cascade", 0.f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    makeScene(w, h, [&](auto& u) {
      u.sunDir             = n;
      u.lightCl            = Vec3(1, 1, 1);
      // Only the second component differs between the rows. At 0.5 the pixels must read sh0 and
      // come out black; at 0 they must read sh1 and be lit.
      u.closeupShadowSlice = Vantor::Vec2(0, c.closeupFar);
    });
    const auto px = pass(w, h, Vec4(), [&](auto& enc) {
      const Vec3 origin(0, 0, 0);
      enc.setPushData(origin);
      bindGBuffer(enc);
      enc.setBinding(3, zbuffer, Vantor::Sampler::nearest());
      enc.setBinding(4, sh0, Resources::shadowSampler());
      enc.setBinding(5, sh1, Resources::shadowSampler());
      enc.setPipeline(shaders->directLightSh);
      enc.draw(nullptr, 0, 3);
    });
    // The sun shines straight along the normal with colour 1, so only albedo over pi is left.
    const Vec3 lit = albedo(kGrey) * float(1 / kPi);
    for (size_t i = 0; i < px.size(); ++i) expectRgb(px[i], c.lit ? lit : Vec3(), std::to_string(i));
  }
}

TEST_F(LightingPasses, PointLightsFallOffWithinTheirRangeOnly) {
  const uint32_t w = 8, h = 8;
  SyntheticGBuffer g(w, h);
  const Vec3 n(0, 0, -1);
  const struct {
    const char* what;
    Vec3 pos;
    float depth;
    float range;
  } cases[] = {
      {"a cube in front of the camera", {0.1f, -0.1f, 0.6f}, 0.9f, 0.7f},
      {"a cube through the near plane: the whole screen", {0, 0, 0.3f}, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The depth differs per row, so the G-buffer is filled and uploaded again for each.
    g.fill(kOrange, 0, n, c.depth);
    upload(g);
    makeScene(w, h, [&](auto& u) { u.exposure = 0.5f; });
    // The second light lies outside the view and must draw nothing.
    const LightGroup::LightSsbo recs[2] = {{c.pos, c.range, Vec3(1, 0.5f, 0.25f), 0},
                                           {Vec3(40, 0, 0.5f), 0.5f, Vec3(100, 100, 100), 0}};
    const Vantor::StorageBuffer buf = dev->ssbo(recs, sizeof(recs));
    const auto px = pass(w, h, Vec4(), [&](auto& enc) {
      const Vec3 origin(0, 0, 0);
      enc.setPushData(origin);
      bindGBuffer(enc);
      enc.setBinding(3, zbuffer, Vantor::Sampler::nearest());
      enc.setBinding(4, buf);
      enc.setPipeline(shaders->lights);
      // One cube of 36 indices per light: two instances, matching the two records at binding 4.
      enc.draw(nullptr, Resources::cubeIbo(), 0, 36, 0, 2);
    });
    // Counts pixels by their expected light, so the checks after the loop guard the choice of
    // rows: each needs pixels both inside and outside the range.
    size_t litPixels = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = y * w + x;
        // Pixel centre in clip space, with the stored depth as z: column 0 of 8 lands at -0.875.
        const Vec3 p((float(x) + 0.5f) / float(w) * 2 - 1, (float(y) + 0.5f) / float(h) * 2 - 1, c.depth);
        const Vec3 d    = p - c.pos;
        // Squared distance over squared range. In the first row pixel (4, 3) is (0.025, -0.025,
        // 0.3) from the light, so f is 0.09125 / 0.49 = 0.186 and the light comes to about 4.97.
        const double f  = Vec3::dotProduct(d, d) / (double(c.range) * c.range);
        double light    = 0;
        if (f <= 1) {
          // d runs from the light to the surface, hence the minus sign.
          const double lambert = std::max(0.0, -double(Vec3::dotProduct(Vec3::normalize(d), n)));
          // Reaches 0 at f = 1, so the light fades out at its range without a step. The floor of
          // 0.005 in the next line bounds the division close to the light.
          const double sm      = std::max(1 - f * f, 0.0);
          light                = lambert / std::max(f, 0.005) * sm * sm;
        }
        litPixels += light > 0 ? 1 : 0;
        // With an exposure of 0.5 the expected factor is 0.25, unlike the sun test, where the
        // factor equals the exposure.
        const Vec3 want = albedo(kOrange) * Vec3(1, 0.5f, 0.25f) * float(light / kPi * 0.25);
        expectRgb(px[i], want, std::to_string(x) + "," + std::to_string(y));
      }
    // The range cuts the light off inside the picture.
    EXPECT_GT(litPixels, 0u);
    EXPECT_LT(litPixels, size_t(w) * h);
  }
}

TEST_F(LightingPasses, TonemappingFollowsTheCurveAndTheSettings) {
  const uint32_t w = 4, h = 4;
  std::vector<float> lin;
  // Red climbs from 0 to 1.5 and green from 0 to 0.3, while blue stays at 2, so dark values and
  // values above 1 both go through the curve.
  for (uint32_t i = 0; i < w * h; ++i) lin.insert(lin.end(), {float(i) * 0.1f, float(i) * 0.02f, 2.f, 1});
  const Vantor::Texture2d scene = dev->texture(pixmap(w, h, Vantor::TextureFormat::RGBA32F, lin), false);
  makeScene(w, h, [](auto&) {});
  const struct {
    float brightness, contrast, gamma;
  } cases[] = {{0.5f, 0.5f, 0.5f}, {1.f, 0.2f, 0.7f}, {0.5f, 2.f, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.gamma);
    Renderer::Settings s;
    s.zVidBrightness = c.brightness;
    s.zVidContrast   = c.contrast;
    s.zVidGamma      = c.gamma;
    const Renderer::VideoSettings v = Renderer::videoSettings(s);
    Vantor::Attachment out          = dev->attachment(Vantor::TextureFormat::RGBA8, w, h);
    run([&](auto& enc) {
      // The old contents can be discarded because the triangle writes every pixel.
      enc.setFramebuffer({{out, Vantor::Discard, Vantor::Preserve}});
      enc.setPushData(v);
      enc.setBinding(1, scene, Vantor::Sampler::nearest());
      enc.setPipeline(shaders->tonemapping);
      enc.draw(nullptr, 0, 3);
    });
    const Vantor::Pixmap pm = dev->readPixels(textureCast(out));
    const auto* b           = static_cast<const uint8_t*>(pm.data());
    for (size_t i = 0; i < w * h; ++i)
      for (size_t ch = 0; ch < 3; ++ch) {
        double x = lin[i * 4 + ch] * v.mulExposure;
        // The order matters: brightness is added first, negative results are cut to 0, and only
        // then contrast scales. In the second row a red of 0.1 becomes (0.1 + 0.05) x 1.3 = 0.195
        // before the curve.
        x        = std::max(0.0, x + v.brightness) * v.contrast;
        const double want = std::pow(game_kit::acesTonemap(x), double(v.gamma)) * 255.0;
        // The dither moves a channel by at most half a step.
        EXPECT_NEAR(double(b[i * 4 + ch]), want, 1.01) << i << " " << ch;
      }
  }
}

TEST_F(LightingPasses, UpscalingKeepsAFlatPictureFlat) {
  // With the same value in all texels, any filter whose weights add up to 1 must give it back, so
  // the test does not depend on the filter's shape.
  const std::vector<float> lin(2 * 2 * 4, 0.3f);
  const Vantor::Texture2d scene = dev->texture(pixmap(2, 2, Vantor::TextureFormat::RGBA32F, lin), false);
  makeScene(6, 6, [](auto&) {});
  const Renderer::VideoSettings v;
  Vantor::Attachment out = dev->attachment(Vantor::TextureFormat::RGBA8, 6, 6);
  run([&](auto& enc) {
    enc.setFramebuffer({{out, Vantor::Discard, Vantor::Preserve}});
    enc.setPushData(v);
    enc.setBinding(1, scene, Vantor::Sampler::nearest());
    enc.setPipeline(shaders->tonemappingUpscale);
    enc.draw(nullptr, 0, 3);
  });
  const Vantor::Pixmap pm = dev->readPixels(textureCast(out));
  const auto* b           = static_cast<const uint8_t*>(pm.data());
  // Uses only the gamma of the default settings, which holds as long as their brightness is 0 and
  // their contrast and exposure factor are 1.
  const double want       = std::pow(game_kit::acesTonemap(0.3), double(v.gamma)) * 255.0;
  for (size_t i = 0; i < 36; ++i) EXPECT_NEAR(double(b[i * 4]), want, 1.01) << i;
}
