#include "rendererfakefixture.h"

#include "graphics/mesh/packedmesh.h"
#include "graphics/renderer.h"
#include "graphics/worldview.h"
#include "morrak.h"

#include <vantor_kit/fakebackend.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The renderer's ray-tracing passes over the fake backend, whose log shows what they record.
class RendererRtFake : public RendererFakeFixture {
 protected:
  void build(std::vector<std::string> args = {}, bool rayQuery = false) {
    if (rayQuery) {
      api.props.raytracing.rayQuery            = true;
      api.props.descriptors.nonUniformIndexing = true;
      api.gpus                                 = {api.props};
    }
    startRenderer(std::move(args), game_kit::tracedLandscape(), Vantor::IVec3(8, 8, 1));
  }
};

TEST_F(RendererRtFake, SoftwareTracerBindsTheHierarchyAndCoversTheDepthBuffer) {
  build();
  ASSERT_FALSE(game_kit::tracedLandscape().bvhNodes.empty());
  EXPECT_EQ(countPrefix(frame(), "marker Raytracing"), 0u) << "off unless the setting is on";

  RendererAccess::settings(*renderer).swrtEnabled = true;
  const auto lines = frame();
  const auto sec   = section(lines, "Raytracing");
  ASSERT_FALSE(sec.empty());
  const uint32_t w = renderer->width(), h = renderer->height();
  EXPECT_EQ(RendererAccess::swrtOutput(*renderer).w(), int(w));
  EXPECT_EQ(RendererAccess::swrtOutput(*renderer).h(), int(h));
  EXPECT_EQ(RendererAccess::swrtOutput(*renderer).format(), Vantor::TextureFormat::RGBA8);
  // Six bindings, the 12-byte origin, and 8 x 8 groups over the whole image.
  EXPECT_EQ(countPrefix(sec, "bind "), 6u);
  EXPECT_EQ(countPrefix(sec, "setPushData 12"), 1u);
  const std::string dispatch =
      "dispatch " + std::to_string((w + 7) / 8) + "x" + std::to_string((h + 7) / 8) + "x1";
  EXPECT_EQ(countPrefix(sec, dispatch), 1u) << testing::PrintToString(sec);

  // Same size next frame: the image is kept.
  EXPECT_EQ(countPrefix(frame(), "createStorage"), 0u);
}

TEST_F(RendererRtFake, RayQuerySceneIsBuiltOnceAndOnlyWithTheOption) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    bool rayQuery;
    size_t builds;
  };
  const Row rows[] = {
      {"no ray query", {}, false, 0},
      {"device without ray query", {"-rt", "1"}, false, 0},
      {"ray query on", {"-rt", "1"}, true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    api.props = vantor_kit::FakeBackend::desktopProps();
    api.gpus  = {api.props};
    build(r.args, r.rayQuery);
    EXPECT_EQ(Morrak::options().doRayQuery, r.rayQuery);
    const auto lines = frame();
    EXPECT_EQ(countPrefix(lines, "createTlas"), r.builds);
    // The sun's ray-query program reads the scene at 6 to 11, after the cascades at 4 and 5.
    const auto sun = section(lines, "DirectSunLight");
    EXPECT_EQ(countPrefix(sun, "bind 6 "), r.builds) << testing::PrintToString(sun);
    EXPECT_EQ(countPrefix(sun, "bind 11 "), r.builds);
    // Nothing changed in the scene: the next frame builds nothing.
    EXPECT_EQ(countPrefix(frame(), "createTlas"), 0u);
    EXPECT_EQ(view->updateRtScene(), false);
  }
}

}  // namespace

namespace {

TEST_F(RendererRtFake, GiPassesRunInOrderAndTheirBuffersOutliveTheSwapchain) {
  build({"-rt", "1", "-gi", "1"}, true);
  ASSERT_TRUE(renderer->currentSettings().giEnabled);
  RendererAccess::settings(*renderer).zCloudShadowScale = true;

  const auto first = frame();
  std::vector<std::string> markers;
  for (const auto& l : first)
    if (l.rfind("marker GI-", 0) == 0) markers.push_back(l.substr(7));
  EXPECT_EQ(markers, (std::vector<std::string>{"GI-Init", "GI-Alloc", "GI-Trace", "GI-HashMap", "GI-Lighting"}));
  // The probe buffers at their sizes: 8 MiB hash and vote tables, (65,536 + 2) x 32 bytes of
  // probes, the free list's cursor and ids; the probe G-buffer and the lighting atlas.
  size_t hashTables = 0, probes = 0, freeLists = 0;
  for (const auto& l : api.log.lines) {
    if (l.rfind("createBuffer", 0) != 0) continue;
    hashTables += l.find(" size=8388608 ") != std::string::npos;
    probes += l.find(" size=2097216 ") != std::string::npos;
    freeLists += l.find(" size=262148 ") != std::string::npos;
  }
  EXPECT_EQ(hashTables, 2u);
  EXPECT_EQ(probes, 1u);
  EXPECT_EQ(freeLists, 1u);

  // Dispatch shapes of the fixed-size steps (64 threads a group on this backend): one group for
  // the start, one thread per hash entry, one per probe slot, 1024 persistent groups.
  const auto init = section(first, "GI-Init");
  EXPECT_EQ(countPrefix(init, "dispatch 1x1x1"), 1u) << testing::PrintToString(init);
  const auto trace = section(first, "GI-Trace");
  EXPECT_EQ(countPrefix(trace, "dispatch 1024x1x1"), 1u) << testing::PrintToString(trace);
  EXPECT_EQ(countPrefix(trace, "bind 6 "), 1u) << "the ray-tracing scene's structure";
  const auto lighting = section(first, "GI-Lighting");
  EXPECT_EQ(countPrefix(lighting, "dispatch 1024x1x1"), 1u);
  const auto ambient = section(first, "AmbientLight");
  EXPECT_EQ(countPrefix(ambient, "bind "), 8u) << "the probe ambient pass: " << testing::PrintToString(ambient);

  // Later frames and a new swapchain size keep the probes: no second start.
  EXPECT_EQ(countPrefix(frame(), "marker GI-Init"), 0u);
  RendererAccess::resize(*renderer);
  const auto after = frame();
  EXPECT_EQ(countPrefix(after, "marker GI-Init"), 0u);
  EXPECT_EQ(countPrefix(after, "marker GI-Alloc"), 1u);

  // Without cloud shadows (the ambient occlusion) GI stays off.
  RendererAccess::settings(*renderer).zCloudShadowScale = false;
  EXPECT_EQ(countPrefix(frame(), "marker GI-"), 0u);
}

}  // namespace
