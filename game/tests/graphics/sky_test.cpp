/*
 * Tests the sky from its texture names to the values it hands to the scene block. The name and
 * elevation functions are static and need no device; the other tests use a fixture that packs
 * small textures into an archive and builds scene, world and sky in that order. The light getters
 * reflect the last call to updateLight, so each test calls it first, while the cloud offsets
 * follow the scene's tick count instead.
 */
#include "scenedrawingfixture.h"

#include "graphics/sceneglobals.h"
#include "graphics/sky/sky.h"
#include "world/world.h"

#include <skarda_kit/vdf_builder.h>
#include <skarda_kit/ztex_writer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vantor::Vec3;

// Times are in milliseconds, so a full day is 86400000.
constexpr uint64_t hour = 3600000, minute = 60000;

std::string ztex(uint8_t r, uint8_t g, uint8_t b) {
  // Sixteen equal pixels fill a 4 by 4 texture with a single mip level.
  const std::vector<skarda_kit::Rgba> px(16, skarda_kit::Rgba{r, g, b, 255});
  const auto bytes = skarda_kit::ZtexWriter(skarda::TextureFormat::R8G8B8A8, 4, 4)
                         .level(0, skarda_kit::pack_pixels(skarda::TextureFormat::R8G8B8A8, px))
                         .build();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A world "TESTWORLD.ZEN" whose archive holds the generic day layers, a night star layer of the
// world's own, no night layer 1, a sun sprite and no moon.
class SkyTest : public SceneDrawingGpu {
 protected:
  void prepareFolder() override {
    const char* names[] = {"SKYDAY_LAYER0_A0-C.TEX", "SKYDAY_LAYER1_A0-C.TEX", "SKYNIGHT_LAYER0_A0-C.TEX",
                           "SKYNIGHT_TESTWORLD_LAYER0_A0-C.TEX", "UNSUN5-C.TEX"};
    std::vector<skarda_kit::VdfItem> items;
    // Every text is made before the first item, so nothing an item may refer to moves while the
    // vector grows. The red values run 0, 40, 80, 120 and 160, which keeps the textures distinct.
    for (size_t i = 0; i < std::size(names); ++i) texts.push_back(ztex(uint8_t(texts.size() * 40), 0, 0));
    for (size_t i = 0; i < texts.size(); ++i) items.push_back(skarda_kit::VdfItem::file(names[i], texts[i]));
    put("Data/sky.vdf", gamegpu::text(skarda_kit::VdfBuilder(std::move(items)).build()));
  }
  void TearDown() override {
    // The sky was built from the scene and the world, so it is destroyed before them.
    sky.reset();
    world.reset();
    scene.reset();
    SceneDrawingGpu::TearDown();
  }
  void makeSky(const char* worldName = "testworld.zen") {
    scene = std::make_unique<SceneGlobals>();
    world = std::make_unique<World>(worldName);
    sky   = std::make_unique<Sky>(*scene, *world);
  }

  std::vector<std::string> texts;
  std::unique_ptr<SceneGlobals> scene;
  std::unique_ptr<World> world;
  std::unique_ptr<Sky> sky;
};

void expectNear(const Vec3& got, const Vec3& want, float eps = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

Vec3 norm(float x, float y, float z) {
  // The length must not be zero; each caller below passes a vector with a non-zero part.
  const float l = std::sqrt(x * x + y * y + z * z);
  return Vec3(x / l, y / l, z / l);
}

}  // namespace

TEST(SkyNames, LayerTexturesByWorldName) {
  EXPECT_EQ(Sky::skyName("newworld.zen"), "NEWWORLD");
  // Only the last extension is cut, so an inner dot stays in the name.
  EXPECT_EQ(Sky::skyName("a.b.zen"), "A.B");
  EXPECT_EQ(Sky::skyName("noext"), "NOEXT");
  // Bytes above 127 are not letters to upper-case.
  EXPECT_EQ(Sky::skyName("\xe4w.zen"), "\xe4W");
  EXPECT_EQ(Sky::layerTextureName("WORLD", true, 0), "SKYDAY_WORLD_LAYER0_A0.TGA");
  EXPECT_EQ(Sky::layerTextureName("WORLD", false, 1), "SKYNIGHT_WORLD_LAYER1_A0.TGA");
  EXPECT_EQ(Sky::layerTextureName("", true, 1), "SKYDAY_LAYER1_A0.TGA");
}

TEST(SkyTime, ElevationOverTheDay) {
  // The elevation is linear between four points: -1 at midnight, 0 at 4:45 (17100000), 1 at 13:09
  // (47340000) and 0 again at 21:33 (77580000). A quarter of the way down, 30240000 / 4 after the
  // peak, it is 0.75.
  const struct {
    uint64_t now;
    float e;
  } cases[] = {
      {0, -1},
      {4 * hour + 45 * minute, 0},
      {13 * hour + 9 * minute, 1},
      {21 * hour + 33 * minute, 0},
      {24 * hour - 1, -1},
      {17100000 / 2, -0.5f},
      {17100000 + 30240000 / 2, 0.5f},
      {47340000 + 30240000 / 4, 0.75f},
      {77580000 + 8820000 / 2, -0.5f},
  };
  for (const auto& c : cases) EXPECT_NEAR(Sky::elevation(c.now), c.e, 1e-6f) << c.now;
}

TEST_F(SkyTest, SunDirectionNightAndAmbientByTime) {
  makeSky();
  const float noonAmb  = 0.3f * (40743.664f + 0.10185916f) * 0.34f;
  const float nightAmb = 0.3f * 0.10185916f * 0.34f;
  // Before normalising, y is the elevation and the horizontal part has length 0.56, making a
  // quarter turn every six hours. At 6:00 the elevation is (21.6 - 17.1) / 30.24, about 0.149.
  const struct {
    uint64_t now;
    Vec3 dir;
    float night;
    float ambient;
  } cases[] = {
      {0, norm(0.56f, -1, 0), 1, nightAmb},
      {6 * hour, norm(0, (21.6f - 17.1f) / 30.24f, -0.56f), 0, noonAmb},
      {12 * hour, norm(-0.56f, (43.2f - 17.1f) / 30.24f, 0), 0, noonAmb},
      {18 * hour, norm(0, 1 - (64.8f - 47.34f) / 30.24f, 0.56f), 0, noonAmb},
      // The horizon: no night yet, ambient from the night term alone.
      {4 * hour + 45 * minute, Vec3(NAN, 0, NAN), 0, nightAmb},
      // A day later is the same time of day.
      {24 * hour + 12 * hour, norm(-0.56f, (43.2f - 17.1f) / 30.24f, 0), 0, noonAmb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    sky->updateLight(c.now);
    const Vec3& d = sky->sunLight().dir();
    // NAN in x marks a row where only the height is compared.
    if (!std::isnan(c.dir.x)) expectNear(d, c.dir);
    EXPECT_NEAR(d.y, c.dir.y, 1e-4f);
    EXPECT_NEAR(sky->isNight(), c.night, 1e-5f);
    EXPECT_NEAR(sky->ambientLight().x, c.ambient, c.ambient * 1e-4f);
    EXPECT_EQ(sky->ambientLight().x, sky->ambientLight().z);
    EXPECT_EQ(sky->sunLight().color(), Vec3(128000, 128000, 128000));
  }
}

TEST_F(SkyTest, NightFactorRampsBelowTheHorizon) {
  makeSky();
  // Find times whose sun sits at 0.09 and 0.18 below the horizon: the factor is then 0.5 and 1.
  float half = -1, full = -1;
  // Walks from sunset to midnight in steps of one second and keeps the factor at the first
  // crossing of each height. The initial -1 means not found yet, so a crossing that never happens
  // fails the checks below.
  for (uint64_t t = 77580000; t < 86400000; t += 1000) {
    sky->updateLight(t);
    const float y = sky->sunLight().dir().y;
    if (half < 0 && y <= -0.09f) half = sky->isNight();
    if (full < 0 && y <= -0.18f) full = sky->isNight();
  }
  EXPECT_NEAR(half, 0.5f, 0.01f);
  // Compared exactly, because the factor is clamped to 1 rather than approaching it.
  EXPECT_EQ(full, 1.f);
}

TEST_F(SkyTest, CloudsScrollWithTheirPeriods) {
  makeSky();
  // Layer 0 repeats every 90000 ticks and layer 1 every 270000, so 45000 ticks is half of the
  // first period and a sixth of the second.
  scene->tickCount = 45000;
  EXPECT_FLOAT_EQ(sky->cloudsOffset(0).x, 0.5f);
  EXPECT_FLOAT_EQ(sky->cloudsOffset(1).x, 45000.f / 270000.f);
  // 360000 ticks are four whole periods of layer 0, which wraps to 0, and one and a third of layer
  // 1, which keeps the third.
  scene->tickCount = 90000 + 270000;
  EXPECT_FLOAT_EQ(sky->cloudsOffset(0).x, 0.f);
  EXPECT_FLOAT_EQ(sky->cloudsOffset(1).x, 1.f / 3.f);
  EXPECT_EQ(sky->cloudsOffset(1).y, 0.f);
}

TEST_F(SkyTest, TexturesFallBackToGenericThenBlack) {
  makeSky();
  const Vantor::Texture2d& black = Resources::fallbackBlack();
  // Textures are compared by address, which relies on a repeated load of the same name returning
  // the same texture.
  const Vantor::Texture2d* day0  = Resources::loadTexture("SKYDAY_LAYER0_A0.TGA", false);
  const Vantor::Texture2d* own   = Resources::loadTexture("SKYNIGHT_TESTWORLD_LAYER0_A0.TGA", false);
  ASSERT_NE(day0, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(sky->dayClouds().lay[0], day0);
  EXPECT_EQ(sky->dayClouds().lay[1], Resources::loadTexture("SKYDAY_LAYER1_A0.TGA", false));
  // The archive also holds a generic night layer 0; the one carrying the world's name wins.
  EXPECT_EQ(sky->nightClouds().lay[0], own);
  EXPECT_EQ(sky->nightClouds().lay[1], &black);
  EXPECT_EQ(&sky->sunImage(), Resources::loadTexture("UNSUN5.TGA", false));
  EXPECT_EQ(&sky->moonImage(), &black);
}

TEST_F(SkyTest, TheSceneBlockTakesTheSky) {
  makeSky();
  sky->updateLight(12 * hour);
  scene->tickCount = 45000;
  // A value other than 1 shows that setSky resets the exposure instead of leaving it alone. The
  // tick count above is likewise set first, because setSky takes the cloud offsets from it.
  scene->uboGlobalCpu.exposure = 7;
  scene->setSky(*sky);
  const SceneGlobals::UboGlobal& u = scene->uboGlobalCpu;
  EXPECT_EQ(u.sunDir, sky->sunLight().dir());
  EXPECT_EQ(u.lightCl, Vec3(128000, 128000, 128000));
  EXPECT_EQ(u.lightAmb, sky->ambientLight());
  EXPECT_EQ(u.GSunIntensity, 128000.f);
  EXPECT_EQ(u.exposure, 1.f);
  EXPECT_EQ(u.isNight, 0.f);
  EXPECT_FLOAT_EQ(u.cloudsDir[0].x, 0.5f);
  EXPECT_EQ(Sky::GMoonIntensity, 0.32f);
}
