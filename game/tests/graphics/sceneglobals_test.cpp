/*
 * Checks how SceneGlobals turns settings, resolution, time and matrices into the uniform block
 * that programs read. Most tests call one setter and look at uboGlobalCpu, the block's copy in
 * host memory. The last test follows the data further: commitUbo and prepareGlobals carry the
 * block to one device buffer per view, which is then read back. A game object has to exist before
 * the scene is made, because the scene reads its settings.
 */
#include "../shell/morrakfixture.h"

#include "graphics/sceneglobals.h"
#include "graphics/shaders.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;

// The scene globals over the shared device, with a game object for the settings they read.
class SceneGlobalsTest : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
  }
  // The scene goes first, while the shaders, the device and the settings are still there. Only the
  // device copy test makes shaders; for the others that reset does nothing.
  void TearDown() override {
    sg.reset();
    shaders.reset();
    MorrakFixture::TearDown();
  }
  // Kept out of SetUp so that a test can create Shaders before the scene.
  void makeScene() { sg = std::make_unique<SceneGlobals>(); }

  std::unique_ptr<Shaders> shaders;
  std::unique_ptr<SceneGlobals> sg;
};

Matrix4x4 translation(float x, float y, float z) {
  Matrix4x4 m = Matrix4x4::mkIdentity();
  m.translate(x, y, z);
  return m;
}

// The default tolerance suits values around one. Callers with larger numbers pass their own, such
// as 1 for a product of a million.
void expectNear(const Vec3& got, const Vec3& want, float eps = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

}  // namespace

TEST(SceneGlobalsBlock, DefaultsAreZeroButTheLightsExposureAndGridBias) {
  const SceneGlobals::UboGlobal u;
  EXPECT_EQ(u.sunDir, Vec3(0, 0, 1));
  EXPECT_EQ(u.lightAmb, Vec3(1, 1, 1));
  EXPECT_EQ(u.exposure, 1.f);
  EXPECT_EQ(u.probeGridBias, 3.f);
  // With the four non-zero defaults cleared, the whole copy must compare equal to zero bytes. A
  // new field with another default fails here until it is cleared as well.
  SceneGlobals::UboGlobal z = u;
  z.sunDir        = Vec3();
  z.lightAmb      = Vec3();
  z.exposure      = 0;
  z.probeGridBias = 0;
  const std::vector<uint8_t> zeros(sizeof(z), 0);
  EXPECT_EQ(std::memcmp(&z, zeros.data(), sizeof(z)), 0);
}

TEST_F(SceneGlobalsTest, ConstructionFillsFallbacksIdentitiesAndBuffers) {
  makeScene();
  EXPECT_EQ(sg->shadowMap[0], &Resources::fallbackBlack());
  EXPECT_EQ(sg->shadowMap[1], &Resources::fallbackBlack());
  EXPECT_EQ(sg->gbufNormals, &Resources::fallbackBlack());
  EXPECT_EQ(sg->hiZ, &Resources::fallbackTexture());
  EXPECT_EQ(sg->vsmPageData, nullptr);
  EXPECT_EQ(sg->windDir, Vantor::Vec2(0, 1));
  // 0.57735 is 1 / sqrt(3), so the initial sun direction has unit length.
  expectNear(sg->uboGlobalCpu.sunDir, Vec3(0.57735f, 0.57735f, -0.57735f));
  EXPECT_EQ(sg->viewProject(), Matrix4x4::mkIdentity());
  EXPECT_EQ(sg->viewShadow(1), Matrix4x4::mkIdentity());
  EXPECT_EQ(sg->vsmDbg.w(), 64);
  EXPECT_EQ(sg->vsmDbg.h(), 64);
  for (const auto& b : sg->uboGlobal) EXPECT_EQ(b.byteSize(), 1140u);
  for (const auto& slot : sg->uboGlobalPf)
    for (const auto& b : slot) EXPECT_EQ(b.byteSize(), 1140u);
}

TEST_F(SceneGlobalsTest, WindSettingsAreReadAndReReadOnChange) {
  struct Row {
    int enabled;
    float time, var;
    bool on;
    uint64_t period;
  };
  // The period is time plus variation in whole milliseconds, cut off and never below 1: 4 + 2 s
  // gives 6000, and 0.0015 s is 1.5 ms and gives 1. Wind is on only if it is enabled and the sum
  // reaches a millisecond before that lower limit: 0.0004 + 0.0005 s is 0.9 ms, which cuts to 0,
  // so the period is 1 but the wind stays off.
  const Row rows[] = {
      {1, 4.f, 2.f, true, 6000},     {0, 5.f, 0.f, false, 5000},   {1, 0.0015f, 0.f, true, 1},
      {1, 0.0004f, 0.0005f, false, 1}, {1, 0.f, 0.f, false, 1},     {1, -3.f, 1.f, false, 1},
  };
  // One scene serves all rows, so each row's values can reach it only through the change
  // notifications.
  makeScene();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.time + r.var);
    Morrak::settingsSetF("ENGINE", "zWindCycleTime", r.time);
    Morrak::settingsSetF("ENGINE", "zWindCycleTimeVar", r.var);
    Morrak::settingsSetI("ENGINE", "zWindEnabled", r.enabled);
    EXPECT_EQ(sg->zWindEnabled, r.on);
    EXPECT_EQ(sg->windPeriod, r.period);
    sg->setTime(10);
    EXPECT_EQ(sg->windDir, r.on ? Vantor::Vec2(0, 1) : Vantor::Vec2(0, 0));
  }
  // Gone scenes no longer hear the settings.
  sg.reset();
  // There is nothing to compare here: a handler still registered would run on the destroyed scene.
  Morrak::settingsSetI("ENGINE", "zWindEnabled", 0);
}

TEST_F(SceneGlobalsTest, ResolutionSetsSizesTilesAndProbeBias) {
  makeScene();
  Vantor::Attachment hizImage = dev->attachment(Vantor::TextureFormat::R32F, 64, 32);
  const Vantor::Texture2d& hiz = textureCast(hizImage);
  struct Row {
    uint32_t w, h;
    const Vantor::Texture2d* hiZ;
    Vantor::Point res, tile;
    float bias;
  };
  // A zero side counts as 1. For the tiles each side is rounded up to a power of two and divided
  // by the hiZ picture's side: 1920 and 1080 both become 2048, giving 32 and 64 over 64x32, while
  // a height of 1 gives 1 / 32 = 0. The rows without a picture come first, since a picture once
  // set stays.
  const Row rows[] = {
      {0, 0, nullptr, {1, 1}, {0, 0}, 4.f},
      {1920, 1080, nullptr, {1920, 1080}, {0, 0}, 4.f},
      {3840, 2160, nullptr, {3840, 2160}, {0, 0}, 6.f},
      {1920, 1080, &hiz, {1920, 1080}, {2048 / 64, 2048 / 32}, 4.f},
      {1280, 0, &hiz, {1280, 1}, {2048 / 64, 1 / 32}, 4.f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    sg->uboGlobalCpu.hiZTileSize = {};
    // In the first row with a picture the scene still has 3840x2160 from the row before, so the
    // expected 32 and 64 must come from the setResolution call that follows.
    if (r.hiZ != nullptr) sg->setHiZ(*r.hiZ);
    sg->setResolution(r.w, r.h);
    EXPECT_EQ(sg->uboGlobalCpu.screenRes, r.res);
    EXPECT_FLOAT_EQ(sg->uboGlobalCpu.screenResInv.x, 1.f / float(r.res.x));
    EXPECT_FLOAT_EQ(sg->uboGlobalCpu.screenResInv.y, 1.f / float(r.res.y));
    if (r.hiZ != nullptr) EXPECT_EQ(sg->uboGlobalCpu.hiZTileSize, r.tile);
    EXPECT_FLOAT_EQ(sg->uboGlobalCpu.probeGridBias, r.bias);
  }
}

TEST_F(SceneGlobalsTest, TimeWrapsItsWaveAndLowWord) {
  makeScene();
  struct Row {
    uint64_t tick;
    uint32_t low;
    float wave;
  };
  const Row rows[] = {
      {0, 0, 0.f}, {1500, 1500, 3.1415927f}, {3000, 3000, 0.f}, {(uint64_t(1) << 32) + 4500, 4500, 0.f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tick);
    sg->setTime(r.tick);
    EXPECT_EQ(sg->tickCount, r.tick);
    EXPECT_EQ(sg->uboGlobalCpu.tickCount32, r.low);
    // 2^32 + 4500 is 4,294,971,796, a multiple of 3000 plus 796.
    const float want = r.tick == (uint64_t(1) << 32) + 4500 ? 796.f * 6.2831855f / 3000.f : r.wave;
    // 796 / 3000 of a turn is about 1.667. A wave taken from the low word, 4500, would be half a
    // turn instead, so this row shows that the full 64-bit tick is used.
    EXPECT_NEAR(sg->uboGlobalCpu.waveAnim, want, 1e-5f);
  }
}

TEST_F(SceneGlobalsTest, ViewProjectFillsClipCameraSliceAndParticleAxes) {
  makeScene();
  const Matrix4x4 view = translation(-100, -200, -300);
  Matrix4x4 proj;
  proj.perspective(90, 1, 10, 100000);
  const Matrix4x4 sh[2] = {Matrix4x4::mkIdentity(), Matrix4x4::mkIdentity()};
  sg->setViewProject(view, proj, 10, 100000, sh);
  // Near times far, near minus far, and far. The tolerance is 1 because the first is a million.
  expectNear(sg->clipInfo(), Vec3(10 * 100000.f, 10 - 100000.f, 100000.f), 1.f);
  expectNear(sg->uboGlobalCpu.camPos, Vec3(100, 200, 300), 1e-2f);
  // With the fallback shadow maps still set, the slice holds this far-off value.
  EXPECT_EQ(sg->uboGlobalCpu.closeupShadowSlice, Vantor::Vec2(-65000, -65000));
  EXPECT_EQ(sg->viewProject(), proj * view);
  const Vec3 left = sg->uboGlobalCpu.pfxLeft;
  EXPECT_NEAR(std::sqrt(left.x * left.x + left.y * left.y + left.z * left.z), 1.f, 1e-5f);

  // A projection whose first row is zero leaves that axis zero rather than NaN.
  Matrix4x4 flat = Matrix4x4::mkIdentity();
  flat.set(0, 0, 0);
  sg->setViewProject(Matrix4x4::mkIdentity(), flat, 10, 100000, sh);
  EXPECT_EQ(sg->uboGlobalCpu.pfxLeft, Vec3(0, 0, 0));
  EXPECT_EQ(sg->uboGlobalCpu.pfxTop, Vec3(0, 1, 0));

  // A real first cascade: the slice runs through the second cascade's depth.
  Vantor::Attachment mapImage = dev->attachment(Vantor::TextureFormat::RGBA8, 4, 4);
  const Vantor::Texture2d& map = textureCast(mapImage);
  const Vantor::Texture2d* maps[2] = {&map, &map};
  // The maps are in place before setViewProject runs. The first cascade is the identity and the
  // second halves z, and the slice is now 0 to 0.45.
  sg->setShadowMap(maps);
  Matrix4x4 second = Matrix4x4::mkIdentity();
  second.scale(1, 1, 0.5f);
  const Matrix4x4 cascades[2] = {Matrix4x4::mkIdentity(), second};
  sg->setViewProject(view, proj, 10, 100000, cascades);
  EXPECT_NEAR(sg->uboGlobalCpu.closeupShadowSlice.x, 0.f, 1e-6f);
  EXPECT_NEAR(sg->uboGlobalCpu.closeupShadowSlice.y, 0.45f, 1e-6f);
}

TEST_F(SceneGlobalsTest, WorldHeightIsClampedToAThousandMetres) {
  makeScene();
  const Matrix4x4 sh[2] = {Matrix4x4::mkIdentity(), Matrix4x4::mkIdentity()};
  struct Row {
    float eyeY, boxMinY, want;
  };
  // The height is (eyeY - boxMinY) / 100, held between 0 and 1000. For example, (200000 - 50000) /
  // 100 = 1500 becomes 1000, and (0 + 2500) / 100 = 25 stays.
  const Row rows[] = {{500, 0, 5}, {-100, 0, 0}, {200000, 50000, 1000}, {0, -2500, 25}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.eyeY);
    // An identity projection: the inverse view-projection takes the origin to the eye.
    sg->setViewProject(translation(0, -r.eyeY, 0), Matrix4x4::mkIdentity(), 10, 100000, sh);
    sg->setWorld(Vec3(0, r.boxMinY, 0));
    EXPECT_NEAR(sg->uboGlobalCpu.plPosY, r.want, 1e-3f);
  }
}

TEST_F(SceneGlobalsTest, ViewCopiesDifferOnlyInMatrixAndPlanesOnTheDevice) {
  shaders = std::make_unique<Shaders>();
  makeScene();
  Matrix4x4 proj;
  proj.perspective(60, 1.5f, 10, 100000);
  const Matrix4x4 cascades[2] = {translation(1, 0, 0), translation(0, 2, 0)};
  sg->setResolution(640, 360);
  sg->setViewProject(translation(0, 0, -5), proj, 10, 100000, cascades);
  sg->setViewLwc(Matrix4x4::mkIdentity(), proj, cascades);
  sg->setViewVsm(translation(0, 0, 7), translation(0, 0, 8));
  sg->setTime(12345);
  // These are markers, not real planes: each view and plane index gives a different value, so a
  // copy sent to the wrong view shows up.
  for (int v = 0; v < SceneGlobals::V_Count; ++v)
    for (int p = 0; p < 6; ++p) sg->frustrum[v].planes[size_t(p)] = Vantor::Vec4(float(v), float(p), 1, 2);
  // The slot committed here must be the one prepareGlobals is given below.
  sg->commitUbo(1);

  Vantor::CommandBuffer cmd = dev->commandBuffer();
  {
    auto enc = cmd.startEncoding(*dev);
    sg->prepareGlobals(enc, 1);
  }
  dev->submit(cmd).wait();

  for (int v = 0; v < SceneGlobals::V_Count; ++v) {
    SCOPED_TRACE(v);
    // Each view's block starts as the shared one. Shadow views take their cascade matrix, V_Vsm
    // takes the first matrix given to setViewVsm, and the rest keep the camera's.
    SceneGlobals::UboGlobal want = sg->uboGlobalCpu;
    if (v <= SceneGlobals::V_ShadowLast) want.viewProject = cascades[v];
    if (v == SceneGlobals::V_Vsm) want.viewProject = translation(0, 0, 7);
    for (int p = 0; p < 6; ++p) want.frustrum[p] = Vantor::Vec4(float(v), float(p), 1, 2);
    SceneGlobals::UboGlobal got;
    dev->readBytes(sg->uboGlobal[v], &got, sizeof(got));
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(got)), 0);
    // The inverse stays the camera's even where viewProject was replaced.
    EXPECT_EQ(got.viewProjectInv, sg->viewProjectInv());
  }
}
