#include "scenedrawingfixture.h"

#include "graphics/probegrid.h"
#include "graphics/sceneglobals.h"
#include "morrak_shader.h"

#include <game_kit/graphics/gbuffer.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Vantor::Vec3;
using game_kit::SyntheticGBuffer;

constexpr uint32_t W = 16, H = 8, Entries = 1024, Capacity = 64;

template <class T>
Vantor::Pixmap pixmap(uint32_t w, uint32_t h, Vantor::TextureFormat f, const std::vector<T>& data) {
  Vantor::Pixmap pm(w, h, f);
  std::memcpy(pm.data(), data.data(), data.size() * sizeof(T));
  return pm;
}

// The probe requests of the screen (these programs need no ray queries, so they run here): the
// buffers start over, the pixels vote, the unrequested probes are freed and the winners made.
class ProbeAllocationGpu : public SceneDrawingGpu {
 protected:
  void TearDown() override {
    if (dev != nullptr) dev->waitIdle();
    sg.reset();
    SceneDrawingGpu::TearDown();
  }

  Vantor::ComputePipeline program(const char* file) {
    const MorrakShader m = MorrakShader::get(file);
    return dev->pipeline(dev->shader(m.data, m.len));
  }

  // Runs one frame's allocation over the G-buffer and returns the probe records (header first).
  std::vector<ProbeGrid::Probe> allocate(const SyntheticGBuffer& g, float centre = 200) {
    const Vantor::Texture2d diffuse = dev->texture(pixmap(g.w, g.h, Vantor::TextureFormat::RGBA8, g.diffuse), false);
    const Vantor::Texture2d normals = dev->texture(pixmap(g.w, g.h, Vantor::TextureFormat::R32U, g.normals), false);
    const Vantor::Texture2d depth   = dev->texture(pixmap(g.w, g.h, Vantor::TextureFormat::R32F, g.depth), false);
    sg = std::make_unique<SceneGlobals>();
    sg->setResolution(g.w, g.h);
    // ndc (x, y) -> world (200 + 100x, 37, 200 + 100y): 12.5 cm a pixel, level 4 (400 cm cells),
    // all inside the cell from 0 to 400 on x and z.
    const float inv[16] = {100, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, centre, 37, centre, 1};
    sg->uboGlobalCpu.viewProjectInv = Vantor::Matrix4x4(inv);
    sg->commitUbo(0);
    run([&](auto& enc) { sg->prepareGlobals(enc, 0); });

    const auto init = program("probe_init.comp.sprv"), clear = program("probe_clear.comp.sprv");
    const auto clearHash = program("probe_clear_hash.comp.sprv"), vote = program("probe_vote.comp.sprv");
    const auto prune = program("probe_prune.comp.sprv"), alloc = program("probe_allocation.comp.sprv");
    run([&](auto& enc) {
      enc.setFramebuffer({});
      auto buffers = [&](size_t at) {
        enc.setBinding(at + 0, voteTable);
        enc.setBinding(at + 1, hashTable);
        enc.setBinding(at + 2, probes);
        enc.setBinding(at + 3, freeList);
      };
      auto screen = [&] {
        enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
        enc.setBinding(1, diffuse, Vantor::Sampler::nearest());
        enc.setBinding(2, normals, Vantor::Sampler::nearest());
        enc.setBinding(3, depth, Vantor::Sampler::nearest());
        buffers(4);
      };
      if (!started) {
        buffers(0);
        enc.setPipeline(init);
        enc.dispatch(1, 1, 1);
        enc.setPipeline(clearHash);
        enc.dispatchThreads(Entries, 1, 1);
        started = true;
      }
      buffers(0);
      enc.setPipeline(clear);
      enc.dispatchThreads(Entries, 1, 1);
      screen();
      enc.setPipeline(vote);
      enc.dispatchThreads(g.w, g.h, 1);
      buffers(0);
      enc.setPipeline(prune);
      enc.dispatchThreads(Capacity, 1, 1);
      screen();
      enc.setPipeline(alloc);
      enc.dispatchThreads(g.w, g.h, 1);
    });
    std::vector<ProbeGrid::Probe> out(Capacity + 2);
    dev->readBytes(probes, out.data(), out.size() * sizeof(ProbeGrid::Probe));
    return out;
  }

  static uint32_t count(const std::vector<ProbeGrid::Probe>& p) {
    uint32_t c = 0;
    std::memcpy(&c, &p[0], 4);
    return c;
  }

  std::unique_ptr<SceneGlobals> sg;
  Vantor::StorageBuffer voteTable = dev->ssbo(Vantor::Uninitialized, Entries * 4);
  Vantor::StorageBuffer hashTable = dev->ssbo(Vantor::Uninitialized, Entries * 4);
  Vantor::StorageBuffer probes    = dev->ssbo(Vantor::Uninitialized, (Capacity + 2) * 32);
  Vantor::StorageBuffer freeList  = dev->ssbo(Vantor::Uninitialized, 4 + Capacity * 4);
  bool started                    = false;
};

TEST_F(ProbeAllocationGpu, SkyAsksForNothingAndAGroupsLeaderAsksForItsWholeCell) {
  // All sky: only the sky probe.
  SyntheticGBuffer sky(W, H);
  EXPECT_EQ(count(allocate(sky)), 1u);

  // Every pixel on one flat patch: the group's leader takes the cell for them all, with no normal,
  // so all eight corners are made, on the grid of the pixels' level and each once.
  SyntheticGBuffer g(W, H);
  const uint8_t grey[3] = {128, 128, 128};
  g.fill(grey, 0, Vec3(0, 1, 0), 0.5f);
  const auto p = allocate(g);
  ASSERT_EQ(count(p), 9u);
  std::set<std::tuple<float, float, float>> corners;
  for (uint32_t i = 0; i < 8; ++i) {
    const ProbeGrid::Probe& r = p[2 + 1 + i];
    corners.emplace(r.pos.x, r.pos.y, r.pos.z);
    EXPECT_EQ(r.normal.x + r.normal.y + r.normal.z, 0.f) << "a whole-cell request";
    EXPECT_EQ(r.bits, 0u);
    EXPECT_EQ(r.pNext, ProbeGrid::None);
    // The corners of the 400 cm cell at the origin.
    EXPECT_TRUE(r.pos.x == 0 || r.pos.x == 400) << r.pos.x;
    EXPECT_TRUE(r.pos.y == 0 || r.pos.y == 400) << r.pos.y;
    EXPECT_TRUE(r.pos.z == 0 || r.pos.z == 400) << r.pos.z;
  }
  EXPECT_EQ(corners.size(), 8u);

  // Nothing traced them, so nothing reuses them: the next frame frees and reallocates the same
  // eight through the free list rather than growing the count.
  const auto again = allocate(g);
  EXPECT_EQ(count(again), 9u);
}

TEST_F(ProbeAllocationGpu, PixelsOutsideTheLeadersCellAskOnlyForCornersInFrontOfThem) {
  // The patch straddles x = 0 and z = 0: four cells. The leader's cell gets all eight corners; the
  // other three cells' pixels ask with their own normal (up), so only their upper corners count:
  // 2 + 2 + 1 new ones beside those already asked for.
  SyntheticGBuffer g(W, H);
  const uint8_t grey[3] = {128, 128, 128};
  g.fill(grey, 0, Vec3(0, 1, 0), 0.5f);
  const auto p = allocate(g, 0.f);
  ASSERT_EQ(count(p), 14u);
  size_t upper = 0;
  for (uint32_t i = 0; i < 13; ++i) upper += p[3 + i].pos.y == 400.f;
  EXPECT_EQ(upper, 9u);
}

}  // namespace
