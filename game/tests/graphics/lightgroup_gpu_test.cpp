#include "scenedrawingfixture.h"

#include "graphics/lightgroup.h"
#include "graphics/sceneglobals.h"

#include <game_kit/logcapture.h>
#include <game_kit/world/lightpresets.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Vantor::Vec3;

// The light group of a scene over a game folder whose archive holds the sample presets.
class LightGroupGpu : public SceneDrawingGpu {
 protected:
  void prepareFolder() override {
    if (!withPresets) return;
    const auto zen = WorldKit::lightPresetsArchive(WorldKit::samplePresets(), skarda_kit::ArchiveEncoding::BINSAFE);
    put("Data/lights.vdf",
        gamegpu::text(skarda_kit::VdfBuilder({skarda_kit::VdfItem::file(
                                                  "LIGHTPRESETS.ZEN",
                                                  std::string_view(reinterpret_cast<const char*>(zen.data()),
                                                                   zen.size()))})
                          .build()));
  }
  void TearDown() override {
    if (dev != nullptr) dev->waitIdle();
    group.reset();
    scene.reset();
    SceneDrawingGpu::TearDown();
  }
  void makeGroup() {
    scene = std::make_unique<SceneGlobals>();
    group = std::make_unique<LightGroup>(*scene);
  }

  // One frame of the group: rebuild, then upload the changes; says whether it rebuilt.
  bool frame(uint8_t fId) {
    const bool rebuilt        = group->updateLights();
    Vantor::CommandBuffer cmd = dev->commandBuffer();
    {
      auto enc = cmd.startEncoding(*dev);
      group->prepareGlobals(enc, fId);
    }
    dev->submit(cmd).wait();
    return rebuilt;
  }
  std::vector<LightGroup::LightSsbo> gpu() {
    std::vector<LightGroup::LightSsbo> out(group->lightsSsbo().byteSize() / sizeof(LightGroup::LightSsbo));
    if (!out.empty()) dev->readBytes(group->lightsSsbo(), out.data(), out.size() * sizeof(out[0]));
    return out;
  }
  void expectGpuMatchesCpu() {
    const auto g = gpu();
    ASSERT_GE(g.size(), group->size());
    for (size_t i = 0; i < group->size(); ++i) {
      EXPECT_EQ(g[i].pos, group->record(i).pos) << i;
      EXPECT_EQ(g[i].range, group->record(i).range) << i;
      EXPECT_EQ(g[i].color, group->record(i).color) << i;
    }
  }

  bool withPresets = true;
  std::unique_ptr<SceneGlobals> scene;
  std::unique_ptr<LightGroup> group;
};

class LightGroupGpuNoPresets : public LightGroupGpu {
 protected:
  void SetUp() override {
    withPresets = false;
    LightGroupGpu::SetUp();
  }
};

skarda::LightPreset plain(float range) {
  skarda::LightPreset p;
  p.preset = "P";
  p.range  = range;
  p.color  = {255, 0, 0, 255};
  return p;
}

}  // namespace

TEST_F(LightGroupGpu, PresetsComeFromTheArchives) {
  game_kit::LogCapture log;
  makeGroup();
  ASSERT_EQ(group->presets.size(), 3u);
  EXPECT_TRUE(log.lines().empty());
  LightGroup::Light wide = group->add("WIDE");
  EXPECT_EQ(group->record(wide.slot()).range, 2000.f);
  EXPECT_EQ(group->source(wide.slot()).rgn, 5000.f);
  LightGroup::Light torch = group->add("TORCH");
  EXPECT_TRUE(group->source(torch.slot()).isDynamic());
  EXPECT_EQ(group->source(torch.slot()).rgn, 800.f);
}

TEST_F(LightGroupGpuNoPresets, AMissingFileIsLoggedAndLeavesNoPresets) {
  game_kit::LogCapture log;
  makeGroup();
  EXPECT_TRUE(group->presets.empty());
  EXPECT_TRUE(log.has(Vantor::Log::Error, "unable to load Zen-file: \"LIGHTPRESETS.ZEN\""));
}

TEST_F(LightGroupGpu, TheTableIsRebuiltOnlyWhenTooSmallAndPatchedOtherwise) {
  makeGroup();
  std::vector<LightGroup::Light> l;
  for (int i = 0; i < 20; ++i) l.push_back(group->add(plain(100.f + float(i))));
  EXPECT_TRUE(frame(0));
  EXPECT_EQ(group->lightsSsbo().byteSize(), 20u * 32u);
  expectGpuMatchesCpu();
  EXPECT_FALSE(frame(1));

  // Seventeen in a row and one apart: two runs of 16 + 1 and one of 1.
  for (size_t i = 2; i < 19; ++i) l[i].setPosition(float(i), 1, 2);
  l[0].setEnabled(false);
  EXPECT_FALSE(frame(1));
  EXPECT_EQ(group->patchBuffer(1).byteSize(), 3u * 12u + 18u * 32u);
  expectGpuMatchesCpu();

  // A freed slot inside the table goes dark on the GPU, and is taken again.
  l[5] = LightGroup::Light();
  EXPECT_FALSE(frame(0));
  EXPECT_EQ(gpu()[5].range, 0.f);
  l.push_back(group->add(plain(55)));
  EXPECT_EQ(l.back().slot(), 5u);
  EXPECT_FALSE(frame(0));
  EXPECT_EQ(gpu()[5].range, 55.f);

  // Growing past the table rebuilds it at the exact size.
  l.push_back(group->add(plain(7)));
  EXPECT_TRUE(frame(1));
  EXPECT_EQ(group->lightsSsbo().byteSize(), 21u * 32u);
  expectGpuMatchesCpu();
}

TEST_F(LightGroupGpu, AFreedLastLightStopsLighting) {
  makeGroup();
  std::vector<LightGroup::Light> l;
  for (int i = 0; i < 3; ++i) l.push_back(group->add(plain(300)));
  frame(0);
  ASSERT_EQ(gpu()[2].range, 300.f);
  l.pop_back();
  l.pop_back();
  EXPECT_EQ(group->size(), 1u);
  // The table keeps its size: the shaders still see three records, and the two freed are dark.
  EXPECT_FALSE(frame(1));
  const auto g = gpu();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].range, 300.f);
  EXPECT_EQ(g[1].range, 0.f);
  EXPECT_EQ(g[2].range, 0.f);
  EXPECT_EQ(g[2].color, Vec3());
}

TEST_F(LightGroupGpu, AnimatedLightsTravelEachFrame) {
  makeGroup();
  LightGroup::Light torch = group->add("TORCH");
  frame(0);
  // Keys 400, 200, 800 at 100 ms each: the step after the first gives the second key.
  group->tick(150);
  frame(1);
  EXPECT_EQ(gpu()[torch.slot()].range, 200.f);
  group->tick(250);
  frame(0);
  EXPECT_EQ(gpu()[torch.slot()].range, 800.f);
}
