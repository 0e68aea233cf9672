/*
 * Checks how item previews are turned, scaled and projected, then draws some on the device and
 * reads the pixels back. The placement tests call static functions and need no device. The others
 * share a fixture with a small texture, textured cubes and a renderer: a test queues previews with
 * drawItem, and frame() draws them, waits for the device and returns the bytes.
 */
#include "scenedrawingfixture.h"

#include "game/itmflags.h"
#include "graphics/inventoryrenderer.h"
#include "graphics/mesh/protomesh.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <skarda/addon/item.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;

// project writes its result into its argument, so the point is taken by value.
Vec3 apply(const Matrix4x4& m, Vec3 p) {
  m.project(p);
  return p;
}

float length(const Vec3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

// The three input angles differ, so two swapped axes would change the result. The row with both
// weapon and armour bits fixes the order of the checks: armour alone gives (10, 210, -70), yet the
// pair must give the weapon's angles.
TEST(InventoryRendererPlacement, RotationFollowsTheFirstMatchingCategory) {
  struct Row {
    const char* what;
    uint32_t mainFlag;
    uint32_t flags;
    Vec3 want;  // about x, z, y
  };
  // Inventory rotations rx = 10, ry = 20, rz = 30 throughout.
  const Row rows[] = {
      {"melee weapon", ITM_CAT_NF, 0, Vec3(-35, 120, 20)},
      {"ranged weapon", ITM_CAT_FF, 0, Vec3(-35, 120, 20)},
      {"ammunition", ITM_CAT_MUN, 0, Vec3(-35, 120, 20)},
      {"weapon bits win over armour", ITM_CAT_NF | ITM_CAT_ARMOR, 0, Vec3(-35, 120, 20)},
      {"armour", ITM_CAT_ARMOR, 0, Vec3(10, 210, -70)},
      {"rune", ITM_CAT_RUNE, 0, Vec3(100, 120, 20)},
      {"magic", ITM_CAT_MAGIC, 0, Vec3(210, 120, 20)},
      {"ring flag", ITM_CAT_NONE, ITM_RING, Vec3(210, 120, 20)},
      {"potion", ITM_CAT_POTION, 0, Vec3(190, 30, 20)},
      {"food", ITM_CAT_FOOD, 0, Vec3(190, 75, 20)},
      {"document", ITM_CAT_DOCS, 0, Vec3(180, -90, 90)},
      {"no category", ITM_CAT_NONE, 0, Vec3(125, 15, 70)},
      {"light (any other)", ITM_CAT_LIGHT, 0, Vec3(190, -60, -70)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Vec3 a = InventoryRenderer::rotationAngles(int32_t(r.mainFlag), int32_t(r.flags), 10, 20, 30);
    EXPECT_EQ(a.x, r.want.x);
    EXPECT_EQ(a.y, r.want.y);
    EXPECT_EQ(a.z, r.want.z);
  }
  // A document ignores its own rotations.
  const Vec3 d = InventoryRenderer::rotationAngles(ITM_CAT_DOCS, 0, 77, -5, 300);
  EXPECT_EQ(d.x, 180);
  EXPECT_EQ(d.y, -90);
  EXPECT_EQ(d.z, 90);
}

TEST(InventoryRendererPlacement, ModelIsCentredAndScaledToFitUpToTheCap) {
  struct Row {
    const char* what;
    Vec3 lo, hi;
    float scale;
  };
  const Row rows[] = {
      {"large model fits two units", Vec3(-30, 0, -40), Vec3(30, 0, 40), 0.02f},
      {"diagonal of exactly 20", Vec3(0, 0, 0), Vec3(0, 20, 0), 0.1f},
      {"small model stays at the cap", Vec3(1, 1, 1), Vec3(4, 5, 1), 0.1f},
      {"no box at all", Vec3(), Vec3(), 0.1f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Matrix4x4 m  = InventoryRenderer::itemMatrix({r.lo, r.hi}, Vec3(30, 45, 60));
    const Vec3 centre  = (r.lo + r.hi) * 0.5f;
    const Vec3 at      = apply(m, centre);
    EXPECT_NEAR(length(at), 0, 1e-4f);
    // A point one unit from the centre lands `scale` from the origin, whatever the rotation.
    const Vec3 p = apply(m, centre + Vec3(0, 0, 1));
    EXPECT_NEAR(length(p), r.scale, 1e-5f);
  }
}

// Both points fit x * 0.8, an unchanged y and z * 0.25 + 0.5: depth 1 gives 0.75 and depth -2
// gives 0. It takes two depths to tell the factor from the offset.
TEST(InventoryRendererPlacement, ProjectionSquashesXAndMapsDepthIntoTheMiddle) {
  const Matrix4x4 p = InventoryRenderer::projection();
  const Vec3 a      = apply(p, Vec3(1, 1, 1));
  EXPECT_FLOAT_EQ(a.x, 0.8f);
  EXPECT_FLOAT_EQ(a.y, 1);
  EXPECT_FLOAT_EQ(a.z, 0.75f);
  const Vec3 b = apply(p, Vec3(-1, -0.5f, -2));
  EXPECT_FLOAT_EQ(b.x, -0.8f);
  EXPECT_FLOAT_EQ(b.y, -0.5f);
  EXPECT_FLOAT_EQ(b.z, 0);
}

namespace {

// Previews drawn on the device into a 32 x 32 target and read back.
class InventoryRendererGpu : public SceneDrawingGpu {
 protected:
  void SetUp() override {
    SceneDrawingGpu::SetUp();
    // Quadrants of 2 x 2 texels, so the filtering of the sampler stays inside one: the top-left
    // opaque red, the bottom-right almost transparent green, the others opaque black.
    Vantor::Pixmap pm(4, 4, Vantor::TextureFormat::RGBA8);
    auto* p = static_cast<uint8_t*>(pm.data());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t* t = p + (y * 4 + x) * 4;
        t[3]       = 255;
        if (x < 2 && y < 2) t[0] = 255;
        if (x >= 2 && y >= 2) t[1] = 255, t[3] = 100;
      }
    tex          = std::make_unique<Vantor::Texture2d>(dev->texture(pm, false));
    renderer     = std::make_unique<InventoryRenderer>();
  }
  // Waits for the device before destroying what it may still use, then releases users before what
  // they use: the renderer before the meshes, and the meshes before the texture their materials
  // point at.
  void TearDown() override {
    dev->waitIdle();
    renderer.reset();
    red.reset();
    faint.reset();
    tex.reset();
    SceneDrawingGpu::TearDown();
  }

  // A cube of side 10 around the origin whose corners sample around (u, v), well inside one
  // quadrant. Not all at one point: Mesa 25's lavapipe filters anisotropically, and texture
  // coordinates without any slope come out transparent there.
  std::unique_ptr<ProtoMesh> cube(float u, float v) {
    Material mat;
    mat.alpha = Material::AlphaTest;
    mat.tex   = tex.get();
    std::vector<Resources::Vertex> vbo;
    // The bits of i pick the corner: bit 0 the side in x, bit 1 in y, bit 2 in z, so i = 5 is (5,
    // -5, 5).
    for (int i = 0; i < 8; ++i) {
      Resources::Vertex vx{};
      vx.pos[0] = i & 1 ? 5.f : -5.f;
      vx.pos[1] = i & 2 ? 5.f : -5.f;
      vx.pos[2] = i & 4 ? 5.f : -5.f;
      vx.norm[1] = 1;
      // For u = 0.25 this gives 0.2 to 0.3, or 0.8 to 1.2 in texels, where linear filtering blends
      // texels 0 and 1 of the same quadrant.
      vx.uv[0]   = u + (i & 1 ? 0.05f : -0.05f);
      vx.uv[1]   = v + (i & 2 ? 0.05f : -0.05f);
      vx.color   = 0xFFFFFFFFu;
      vbo.push_back(vx);
    }
    const std::vector<uint32_t> ibo = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    auto m        = std::make_unique<ProtoMesh>(mat, std::move(vbo), ibo);
    // Matches the corners above. The diagonal is about 17.3, and 2 / 17.3 is above 0.1, so the cap
    // applies.
    m->bboxMesh[0] = Vec3(-5, -5, -5);
    m->bboxMesh[1] = Vec3(5, 5, 5);
    return m;
  }

  // Each call makes its own cleared target, so pixels of an earlier frame can't show up in a later
  // one.
  std::vector<uint8_t> frame() {
    Vantor::Attachment target = dev->attachment(Vantor::TextureFormat::RGBA8, 32, 32);
    Vantor::ZBuffer depth     = dev->zbuffer(Vantor::TextureFormat::Depth32F, 32, 32);
    Vantor::CommandBuffer cmd = dev->commandBuffer();
    {
      auto enc = cmd.startEncoding(*dev);
      enc.setFramebuffer({{target, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}}, {depth, 1.f, Vantor::Preserve});
      renderer->draw(enc);
    }
    dev->submit(cmd).wait();
    const Vantor::Pixmap pm = dev->readPixels(target);
    const auto* p           = static_cast<const uint8_t*>(pm.data());
    return std::vector<uint8_t>(p, p + 32 * 32 * 4);
  }

  static std::array<uint8_t, 4> at(const std::vector<uint8_t>& px, int x, int y) {
    const size_t i = (size_t(y) * 32 + size_t(x)) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
  }

  std::unique_ptr<Vantor::Texture2d> tex;
  std::unique_ptr<ProtoMesh> red, faint;
  std::unique_ptr<InventoryRenderer> renderer;
};

}  // namespace

// The previews take two cells on the diagonal, which leaves the other two free to show any spill.
// The faint one still counts as queued, since its texels are dropped only while drawing.
TEST_F(InventoryRendererGpu, EachPreviewStaysInItsCellAndFaintTexelsAreDiscarded) {
  red   = cube(0.25f, 0.25f);
  faint = cube(0.75f, 0.75f);
  skarda::IItem item;
  item.main_flag = ITM_CAT_POTION;
  renderer->drawItem(0, 0, 16, 16, *red, item);
  renderer->drawItem(16, 16, 16, 16, *faint, item);
  EXPECT_EQ(renderer->queued(), 2u);

  const std::vector<uint8_t> px = frame();
  EXPECT_EQ(at(px, 8, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  // The faint cube's texel (alpha 100 / 255) is discarded; nothing spills over the other cells.
  EXPECT_EQ(at(px, 24, 24), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(at(px, 24, 8), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(at(px, 8, 24), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  // The cube at the 0.1 cap covers a small square around the cell's centre only.
  EXPECT_EQ(at(px, 1, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

// Resets a renderer that has drawn nothing, then one with a preview twice in a row. The frame in
// between proves that the preview was visible, so the empty pixel at the end is due to the reset.
TEST_F(InventoryRendererGpu, ResetDropsThePreviewsAndRepeatsHarmlessly) {
  red = cube(0.25f, 0.25f);
  skarda::IItem item;
  item.main_flag = ITM_CAT_DOCS;
  renderer->reset(false);
  EXPECT_EQ(renderer->queued(), 0u);
  renderer->drawItem(0, 0, 32, 32, *red, item);
  EXPECT_EQ(at(frame(), 16, 16), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  renderer->reset(true);
  renderer->reset(false);
  EXPECT_EQ(renderer->queued(), 0u);
  const std::vector<uint8_t> px = frame();
  EXPECT_EQ(at(px, 16, 16), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}
