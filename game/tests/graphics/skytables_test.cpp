/*
 * Runs the sky, irradiance and exposure programs on the device and compares what they write with
 * values computed on the CPU. The fixture's helpers make constant input textures, draw a table
 * program into a float target and turn the pixels read back into vectors. Where a program uses the
 * scene block, the test fills and uploads it first, and the exposure program writes its results
 * into that same block. The push-block functions and the atmosphere model itself are checked
 * without a device.
 */
#include "scenedrawingfixture.h"

#include "graphics/renderer.h"
#include "graphics/sceneglobals.h"
#include "morrak_shader.h"
#include "test_shader.h"

#include <game_kit/graphics/atmosphere.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Vantor::Vec3;
using Vantor::Vec4;
namespace atm = game_kit::atmosphere;

// The sky-table programs and the irradiance and exposure programs over tables of their own, read
// back and compared with the atmosphere model computed on the CPU.
class SkyTables : public SceneDrawingGpu {
 protected:
  void TearDown() override {
    // The device may still be using the scene buffers, so it has to be idle before they are freed.
    // The pointer is null if the setup made no device.
    if (dev != nullptr) dev->waitIdle();
    sg.reset();
    SceneDrawingGpu::TearDown();
  }
  static std::vector<Vec4> texels(const Vantor::Pixmap& pm) {
    // The copy takes 16 bytes per texel, so the pixmap must be RGBA32F; a smaller format would be
    // read past its end.
    std::vector<Vec4> out(size_t(pm.w()) * pm.h());
    std::memcpy(out.data(), pm.data(), out.size() * sizeof(Vec4));
    return out;
  }
  Vantor::Texture2d constant(uint32_t w, uint32_t h, Vec4 v) {
    Vantor::Pixmap pm(w, h, Vantor::TextureFormat::RGBA32F);
    auto* p = static_cast<Vec4*>(pm.data());
    for (size_t i = 0; i < size_t(w) * h; ++i) p[i] = v;
    return dev->texture(pm, false);
  }
  // Draws a table program over a RGBA32F target of that size, with its size pushed.
  Vantor::Attachment table(uint32_t w, uint32_t h, const Vantor::RenderPipeline& p,
                           const std::function<void(Vantor::Encoder<Vantor::CommandBuffer>&)>& bind = {}) {
    Vantor::Attachment out = dev->attachment(Vantor::TextureFormat::RGBA32F, w, h);
    run([&](auto& enc) {
      enc.setFramebuffer({{out, Vantor::Discard, Vantor::Preserve}});
      const float size[2] = {float(w), float(h)};
      enc.setPushData(size, sizeof(size));
      // Bindings are optional because the transmittance table has no input texture.
      if (bind) bind(enc);
      enc.setPipeline(p);
      // Three vertices without a vertex buffer: the vertex program makes the full-screen triangle
      // from the vertex index.
      enc.draw(nullptr, 0, 3);
    });
    return out;
  }
  void makeScene(const std::function<void(SceneGlobals::UboGlobal&)>& edit) {
    sg = std::make_unique<SceneGlobals>();
    // The edit works on the CPU copy, so it must come before the commit. The commit and
    // prepareGlobals both take frame index 0, so the block that reaches the device is the one just
    // edited.
    edit(sg->uboGlobalCpu);
    sg->commitUbo(0);
    run([&](auto& enc) { sg->prepareGlobals(enc, 0); });
  }
  SceneGlobals::UboGlobal readScene() {
    SceneGlobals::UboGlobal u;
    // Copies the raw bytes of the main view's block, so the struct must have the same layout as
    // the block in the shaders.
    dev->readBytes(sg->uboGlobal[SceneGlobals::V_Main], &u, sizeof(u));
    return u;
  }

  std::unique_ptr<SceneGlobals> sg;
};

// The table parameters of a texel centre.
void texelParams(uint32_t x, uint32_t y, uint32_t w, uint32_t h, double& height, double& cosZ) {
  // The half moves to the texel centre, so neither end of the range is hit exactly: column 0 of
  // 256 gives 0.5 / 256 * 2 - 1, about -0.996. Rows run in the same way from the planet's surface
  // to the top of the atmosphere.
  cosZ   = (x + 0.5) / w * 2 - 1;
  height = atm::RPlanet + (y + 0.5) / h * (atm::RAtmos - atm::RPlanet);
}

float at(const Vec4& v, int c) {
  // Only the three colour channels are reachable; an index above 1 gives z.
  return c == 0 ? v.x : c == 1 ? v.y : v.z;
}

void expectRel(double got, double want, double rel, double abs, const char* what) {
  // The larger tolerance counts, so values near zero are judged by the absolute bound and the rest
  // by the relative one.
  EXPECT_NEAR(got, want, std::max(abs, std::abs(want) * rel)) << what;
}

}  // namespace

TEST(SkyTablesModel, PhaseFunctionsIntegrateToOne) {
  // Over the sphere: 2 pi * integral over cos theta of the phase.
  for (auto phase : {&atm::rayleighPhase, &atm::miePhase}) {
    double sum = 0;
    const int n = 200000;
    // A midpoint sum over the cosine from -1 to 1 in n steps of width 2 / n.
    for (int i = 0; i < n; ++i) sum += phase(-1 + (i + 0.5) * 2.0 / n) * 2.0 / n;
    EXPECT_NEAR(sum * 2 * 3.14159265358979, 1.0, 0.02);
  }
  // Ozone absorbs only between 10 and 40 km, most at 25.
  EXPECT_GT(atm::scattering(25000).extinction[1] - atm::scattering(25000).rayleigh[1], 1.8e-6);
}

TEST(SkyTablesExposure, SunOcclusionRampsAtTheHorizon) {
  const struct {
    float y, occ;
  } cases[] = {{-0.5f, 0}, {0, 0}, {0.005f, 0.5f}, {0.01f, 1}, {0.8f, 1}};
  // The ramp is y / 0.01 clamped to the range 0 to 1, so 0.005 gives 0.5. Only y is used, and the
  // direction need not have unit length.
  for (const auto& c : cases) {
    const Renderer::ExposurePush p = Renderer::exposurePush(Vec3(0, c.y, 1));
    EXPECT_FLOAT_EQ(p.baseL, 1.5f);
    EXPECT_FLOAT_EQ(p.sunOcclusion, c.occ) << c.y;
  }
}

TEST_F(SkyTables, TransmittanceAndMultipleScatteringFollowTheModel) {
  const uint32_t tw = 256, th = 64, mw = 32, mh = 32;
  Vantor::Attachment trans = table(tw, th, shaders->skyTransmittance);
  const auto t             = texels(dev->readPixels(textureCast(trans)));
  // The samples take in the edges of the table and columns around the middle, where the cosine
  // passes through zero: column 128 has a cosine of about 0.004.
  for (uint32_t y : {0u, 10u, 40u, 63u})
    for (uint32_t x : {0u, 100u, 128u, 140u, 200u, 255u}) {
      double h, cz;
      texelParams(x, y, tw, th, h, cz);
      const atm::Rgb want = atm::transmittance(h, cz);
      SCOPED_TRACE(testing::Message() << x << "," << y);
      for (int c = 0; c < 3; ++c) expectRel(at(t[y * tw + x], c), want[c], 1e-3, 1e-5, "transmittance");
    }

  Vantor::Attachment ms = table(mw, mh, shaders->skyMultiScattering, [&](auto& enc) {
    // The second program reads the table drawn above. Clamping keeps lookups at the edges from
    // blending with the opposite side.
    enc.setBinding(0, trans, Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge));
  });
  const auto m = texels(dev->readPixels(textureCast(ms)));
  // The CPU table has the size of the drawn one, so both sides lose the same precision to sampling
  // and 1 percent is enough as tolerance.
  const atm::TransmittanceTable cpuTable{int(tw), int(th)};
  for (uint32_t y : {0u, 16u, 31u})
    for (uint32_t x : {4u, 16u, 24u, 31u}) {
      double h, cz;
      texelParams(x, y, mw, mh, h, cz);
      const atm::Rgb want = atm::multiScattering(h, cz, cpuTable);
      SCOPED_TRACE(testing::Message() << x << "," << y);
      for (int c = 0; c < 3; ++c) expectRel(at(m[y * mw + x], c), want[c], 0.01, 1e-7, "multiple scattering");
    }
}

TEST_F(SkyTables, IrradianceOfAConstantSkyIsThatSky) {
  const Vec4 radiance(0.5f, 0.25f, 0.125f, 1);
  // The program scales the sky by this intensity, so the expected cells are 0.5 * 4 = 2, 0.25 * 4
  // = 1 and 0.125 * 4 = 0.5.
  makeScene([](auto& u) { u.GSunIntensity = 4; });
  const Vantor::Texture2d sky = constant(8, 8, radiance);
  Vantor::StorageImage irr    = dev->image2d(Vantor::TextureFormat::RGBA32F, 3, 2);
  run([&](auto& enc) {
    enc.setBinding(0, irr, Vantor::Sampler::nearest(), 0);
    enc.setBinding(1, sg->uboGlobal[SceneGlobals::V_Main]);
    enc.setBinding(2, sky, Vantor::Sampler::nearest());
    enc.setPipeline(shaders->irradiance);
    enc.dispatch(1, 1, 1);
  });
  const auto cells = texels(dev->readPixels(textureCast(irr)));
  // The 3 by 2 image gives six cells, and under a constant sky they must all be equal.
  ASSERT_EQ(cells.size(), 6u);
  // Twice the mean of |component| (one half over a hemisphere) times the radiance.
  for (size_t i = 0; i < 6; ++i)
    for (int c = 0; c < 3; ++c) expectRel(at(cells[i], c), at(radiance, c) * 4, 0.02, 0, "cell");
}

TEST_F(SkyTables, ExposureWritesTheLightLevelsIntoTheSceneBlock) {
  const Vec3 sunClr(128000, 128000, 128000), amb(300, 200, 100);
  const float G = 128000, T = 0.8f, alpha = 0.5f;
  const Vec4 skyL(0.001f, 0.002f, 0.004f, 1), irrV(10, 20, 30, 1);
  // The two directions differ in the sun occlusion they produce: the day sun stands well above
  // 0.01 and gives 1, and the dusk height of 0.005 gives 0.5.
  const struct {
    const char* what;
    Vec3 sunDir;
  } cases[] = {{"day", Vantor::Vec3::normalize(Vec3(0.2f, 0.9f, 0.1f))}, {"dusk", Vec3(0.9999f, 0.005f, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    makeScene([&](auto& u) {
      u.sunDir        = c.sunDir;
      u.lightCl       = sunClr;
      u.lightAmb      = amb;
      u.GSunIntensity = G;
      u.isNight       = 0;
    });
    const Vantor::Texture2d view   = constant(8, 8, skyL);
    const Vantor::Texture2d trans  = constant(4, 4, Vec4(T, T, T, 1));
    const Vantor::Texture2d clouds = constant(2, 1, Vec4(0, 0, 0, alpha));
    const Vantor::Texture2d irr    = constant(3, 2, irrV);
    const Renderer::ExposurePush push = Renderer::exposurePush(c.sunDir);
    run([&](auto& enc) {
      enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(1, view, Vantor::Sampler::nearest());
      enc.setBinding(2, trans, Vantor::Sampler::nearest());
      enc.setBinding(3, clouds, Vantor::Sampler::nearest());
      enc.setBinding(4, irr, Vantor::Sampler::nearest());
      enc.setPushData(push);
      enc.setPipeline(shaders->skyExposure);
      enc.dispatch(1, 1, 1);
    });
    const SceneGlobals::UboGlobal u = readScene();
    auto lum = [](Vec3 v) { return 0.2125 * v.x + 0.7154 * v.y + 0.0721 * v.z; };
    // With an alpha of 0.5 the clouds let through 1 - 0.0625 = 0.9375 of the light.
    const double cloud  = 1 - std::pow(alpha, 4.0);
    const Vec3 sun      = sunClr * T, ambT = amb * T;
    // The light from a lit surface: direct sun divided by pi, plus the attenuated ambient and the
    // irradiance. Sun and ambient pass through the transmittance of 0.8 first, which gives a sun
    // of 102400.
    const Vec3 obj      = sun * float(1 / 3.14159265358979) + ambT + Vec3(irrV.x, irrV.y, irrV.z);
    const double skyLum = lum(Vec3(skyL.x, skyL.y, skyL.z)) * G;
    // The brighter of the two estimates wins. Here it is the surface, at about 82000 against
    // roughly 350 for the sky, in both cases.
    const double L      = std::max(2.5 * lum(obj), 1.5 * skyLum * cloud);
    expectRel(u.luminanceMed, L, 1e-4, 0, "luminanceMed");
    expectRel(u.exposure, 1 / (1.25 * L + 1.5), 1e-4, 0, "exposure");
    // The sun colour in the block is replaced by its attenuated value: 102400 * 0.9375 = 96000 by
    // day, and half of that at dusk.
    expectRel(u.lightCl.x, sun.x * cloud * push.sunOcclusion, 1e-4, 1e-3, "sun colour");
    // The ambient takes the cloud factor but not the sun occlusion: 200 * 0.8 * 0.9375 = 150 in
    // both cases.
    expectRel(u.lightAmb.y, ambT.y * cloud, 1e-4, 0, "ambient");
  }
}

TEST(SkyTablesSprites, SunAndMoonPushBlocks) {
  // With identity matrices the position on screen is the direction divided by its z: (0.3, 0.5,
  // 0.8) lands at (0.375, 0.625).
  const Vantor::Matrix4x4 id = Vantor::Matrix4x4::mkIdentity();
  const Vantor::Size zb(200, 100);
  // The sprite size in pixels is the size argument times the scale, 40 * 0.5 = 20, and a quarter
  // of that for the moon. On a 200 by 100 target, 20 pixels become 0.2 by 0.4.
  const struct {
    const char* what;
    Vec3 sun;
    bool isSun;
    float isNight;
    bool drawn;
    Vantor::Vec2 pos;
    float px;
    float intensity;
  } cases[] = {
      {"sun ahead", {0.3f, 0.5f, 0.8f}, true, 0, true, {0.375f, 0.625f}, 20, 128000 * 0.07f * 4},
      {"sun behind the camera", {0.3f, 0.5f, -0.8f}, true, 0, false, {}, 0, 0},
      {"sun just under the horizon", {0.6f, -0.02f, 0.8f}, true, 0, true, {0.75f, -0.025f}, 20,
       128000 * 0.07f * 4 * 0.25f},
      // The moon keeps its own direction, a quarter of the size and no light by day.
      {"moon by day", {0.3f, 0.5f, 0.8f}, false, 0, false, {}, 5, 0},
      {"moon at night", {0.3f, -0.5f, 0.8f}, false, 1, false, {}, 5, 0.32f * 0.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Renderer::SunPush p;
    // The moon's fixed direction has z = 0: behind a camera looking along +z.
    const bool drawn = Renderer::sunMoonPush(p, id, id, c.sun, c.isSun, 40, 0.5f, zb, c.isNight);
    EXPECT_EQ(drawn, c.drawn);
    // A sprite that is not drawn has no push block worth checking, so the size and intensity in
    // those rows are not compared.
    if (!drawn) continue;
    EXPECT_NEAR(p.sunPos.x, c.pos.x, 1e-5f);
    EXPECT_NEAR(p.sunPos.y, c.pos.y, 1e-5f);
    EXPECT_FLOAT_EQ(p.sunSz.x, 2.f / 200 * c.px);
    EXPECT_FLOAT_EQ(p.sunSz.y, 2.f / 100 * c.px);
    EXPECT_NEAR(p.GSunIntensity, c.intensity, c.intensity * 1e-5f);
    EXPECT_EQ(p.isSun, c.isSun ? 1u : 0u);
  }
  // With a view that sees the moon's direction, its intensity follows the night.
  Vantor::Matrix4x4 lookX(0, 0, 1, 0,  //
                          0, 1, 0, 0,  //
                          -1, 0, 0, 0, //
                          0, 0, 0, 1);
  for (float night : {0.f, 0.5f}) {
    Renderer::SunPush p;
    // The moon is reported as drawn even when the night factor is 0, only with no intensity; a
    // factor of 0.5 gives 0.32 * 0.4 * 0.5 = 0.064. The sun's direction passed here has no effect
    // on the result.
    ASSERT_TRUE(Renderer::sunMoonPush(p, lookX, id, Vec3(0, 1, 0), false, 40, 1, zb, night));
    EXPECT_FLOAT_EQ(p.GSunIntensity, 0.32f * 0.4f * night);
    EXPECT_FLOAT_EQ(p.sunSz.x, 2.f / 200 * 10);
  }
}

TEST_F(SkyTables, SkyPassFillsOnlyPixelsWithoutGeometry) {
  const uint32_t w = 4, h = 2;
  // The left half holds geometry (depth 0.5), the right half is sky.
  std::vector<float> depth(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) depth[y * w + x] = x < 2 ? 0.5f : 1.f;
  Vantor::Pixmap dpm(w, h, Vantor::TextureFormat::R32F);
  std::memcpy(dpm.data(), depth.data(), depth.size() * 4);
  const Vantor::Texture2d dtex = dev->texture(dpm, false);
  Vantor::ZBuffer zbuf         = dev->zbuffer(Vantor::TextureFormat::Depth32F, w, h);
  // The prepared values go into a sampled texture first and are then drawn into the depth buffer,
  // which the sky pass tests against.
  fillDepth(zbuf, dtex);
  const Vec4 skyL(0.001f, 0.002f, 0.004f, 1);
  makeScene([&](auto& u) {
    // Intensity times exposure is 2000, so the sky values 0.001, 0.002 and 0.004 should come out
    // as 2, 4 and 8.
    u.GSunIntensity     = 1000;
    u.exposure          = 2;
    u.screenResInv      = Vantor::Vec2(1.f / w, 1.f / h);
    u.viewProjectLwcInv = Vantor::Matrix4x4::mkIdentity();
  });
  const Vantor::Texture2d view  = constant(8, 8, skyL);
  const Vantor::Texture2d clear = constant(1, 1, Vec4(0, 0, 0, 0));
  // No fog: the sky leaves out nothing.
  const Vantor::StorageImage noFog = dev->image3d(Vantor::TextureFormat::RGBA16F, 2, 2, 2);
  const Vantor::ComputePipeline fill =
      dev->pipeline(dev->shader(TestShader::volume_fill_comp_sprv.data, TestShader::volume_fill_comp_sprv.len));
  // A new image has no defined content, so the volume is written once before the sky pass samples
  // it.
  run([&](auto& enc) {
    const Vec4 push[2] = {};
    enc.setPushData(push, sizeof(push));
    enc.setBinding(0, noFog, Vantor::Sampler::nearest(), 0);
    enc.setPipeline(fill);
    enc.dispatchThreads(2, 2, 2);
  });
  Vantor::Attachment out        = dev->attachment(Vantor::TextureFormat::RGBA32F, w, h);
  run([&](auto& enc) {
    // The target starts at 7, a value the sky does not produce here, so pixels the pass left alone
    // can be told from those it wrote. The depth buffer is attached read-only: it decides which
    // pixels pass and is not changed.
    enc.setFramebuffer({{out, Vec4(7, 7, 7, 7), Vantor::Preserve}}, {zbuf, Vantor::Readonly});
    enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
    enc.setBinding(3, view, Vantor::Sampler::nearest());
    enc.setBinding(4, noFog, Vantor::Sampler::nearest());
    // One transparent black texel in slots 6 to 9 leaves the view table as the only source of the
    // expected colour.
    for (size_t i = 6; i < 10; ++i) enc.setBinding(i, clear, Vantor::Sampler::nearest());
    enc.setPipeline(shaders->sky);
    enc.draw(nullptr, 0, 3);
  });
  const auto px = texels(dev->readPixels(textureCast(out)));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const Vec4& p = px[y * w + x];
      SCOPED_TRACE(testing::Message() << x << "," << y);
      // The left half has geometry in front of the sky and must still hold the clear value, alpha
      // included.
      if (x < 2) {
        EXPECT_EQ(p.x, 7.f);
        EXPECT_EQ(p.w, 7.f);
        continue;
      }
      // The dither of an 11-11-10-bit target moves a channel by at most half a step of it.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(p, c), at(skyL, c) * 2000, at(skyL, c) * 2000 * 0.01 + 1.0 / 1023);
      EXPECT_EQ(p.w, 1.f);
    }
}
