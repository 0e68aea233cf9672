#include "rendererfakefixture.h"

#include "graphics/drawclusters.h"
#include "graphics/renderer.h"
#include "graphics/worldview.h"
#include "morrak.h"

#include <vantor_kit/fakebackend.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string shape(uint32_t x, uint32_t y, uint32_t z) {
  return "dispatch " + std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z);
}

uint32_t up(uint32_t v, uint32_t n) {
  return (v + n - 1) / n;
}

// The traced-shadow chains over the fake backend, with a device that offers what they need.
class RendererRtsmFake : public RendererFakeFixture {
 protected:
  void build(bool capable = true, std::vector<std::string> args = {"-bl", "1", "-rtsm", "1"}) {
    if (capable) {
      game_kit::offerTracedShadows(api.props);
      api.gpus = {api.props};
    }
    startRenderer(std::move(args), game_kit::tracedLandscape(), Vantor::IVec3(8, 8, 1));
  }
  // The lines that start with `prefix`, whole.
  static std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(RendererRtsmFake, ChainsStayOffWithoutTheSettingOrTheDevice) {
  struct Row {
    const char* what;
    bool capable;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"option off", true, {"-bl", "1", "-rtsm", "0"}},
      {"device without bindless arrays", false, {"-bl", "1", "-rtsm", "1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    api.props = vantor_kit::FakeBackend::desktopProps();
    api.gpus  = {api.props};
    build(r.capable, r.args);
    EXPECT_FALSE(renderer->currentSettings().rtsmEnabled);
    const auto lines = frame();
    EXPECT_EQ(countPrefix(lines, "marker RTSM"), 0u);
  }
}

TEST_F(RendererRtsmFake, SunChainDispatchesInOrderOverItsResources) {
  build();
  ASSERT_TRUE(renderer->currentSettings().rtsmEnabled);
  const auto lines = frame();
  const auto sun   = section(lines, "RTSM-rendering");
  ASSERT_FALSE(sun.empty());
  const uint32_t w = renderer->width(), h = renderer->height();
  ASSERT_NE(view->clusters(), nullptr);
  const uint32_t clusters = uint32_t(view->clusters()->ssbo().byteSize() / sizeof(DrawClusters::Cluster));
  ASSERT_GT(clusters, 0u);
  // Clear over the 32 x 32 x 16 page table, marking over the screen, one group for the page
  // pyramid, one thread per cluster, the transform from the visible list, one group per 128- and
  // 32-pixel tile, then the raster over the mask (8 x 8 threads a group on this backend).
  const auto dispatches = matching(sun, "dispatch");
  ASSERT_EQ(dispatches.size(), 8u) << testing::PrintToString(sun);
  EXPECT_EQ(dispatches[0], shape(4, 4, 16));
  EXPECT_EQ(dispatches[1], shape(up(w, 8), up(h, 8), 1));
  EXPECT_EQ(dispatches[2], shape(1, 1, 1));
  EXPECT_EQ(dispatches[3], shape(up(clusters, 8), 1, 1));
  EXPECT_EQ(dispatches[4].rfind("dispatchIndirect ", 0), 0u);
  EXPECT_EQ(dispatches[5], shape(up(w, 128), up(h, 128), 1));
  EXPECT_EQ(dispatches[6], shape(up(w, 32), up(h, 32), 1));
  EXPECT_EQ(dispatches[7], shape(up(w, 8), up(h, 8), 1));
  // The cluster count for the clear and the culling, the camera-relative origin for the rest.
  EXPECT_EQ(matching(sun, "setPushData"), (std::vector<std::string>{"setPushData 4", "setPushData 4", "setPushData 12"}));
  // The transform reads the buckets' four bindless arrays at 8 to 11.
  EXPECT_EQ(countPrefix(sun, "bind 8 desc"), 1u);
  EXPECT_EQ(countPrefix(sun, "bind 11 desc"), 1u);
  // The raster reads the texture array at 7 and the counters at 9.
  EXPECT_EQ(countPrefix(sun, "bind 7 desc"), 1u);

  // Made on first use: the 64 MiB scratch; the mask, bins and counters at the screen's tiles.
  size_t scratch = 0;
  for (const auto& l : api.log.lines) scratch += l.rfind("createBuffer", 0) == 0 && l.find(" size=67108864 ") != std::string::npos;
  EXPECT_EQ(scratch, 1u);
  EXPECT_EQ(RendererAccess::rtsmImage(*renderer, 0), Vantor::Size(int(w), int(h)));
  EXPECT_EQ(RendererAccess::rtsmImage(*renderer, 1), Vantor::Size(int(up(w, 32)), int(up(h, 32))));
  EXPECT_EQ(RendererAccess::rtsmImage(*renderer, 2), Vantor::Size(int(up(w, 32)), int(up(h, 32))));
  EXPECT_EQ(RendererAccess::rtsmImage(*renderer, 3), Vantor::Size(int(up(w, 16)), int(up(h, 16))));

  // A steady frame makes nothing new.
  const auto next = frame();
  EXPECT_EQ(countPrefix(next, "createBuffer"), 0u);
  EXPECT_EQ(countPrefix(next, "createStorage"), 0u);

  // A new swapchain empties the group; the next frame makes it again at the current size.
  RendererAccess::resize(*renderer);
  EXPECT_EQ(RendererAccess::rtsmImage(*renderer, 0), Vantor::Size(0, 0));
  frame();
  size_t again = 0;
  for (const auto& l : api.log.lines)
    again += l.rfind("createBuffer", 0) == 0 && l.find(" size=67108864 ") != std::string::npos;
  EXPECT_EQ(again, 1u);
  EXPECT_EQ(RendererAccess::rtsmImage(*renderer, 0), Vantor::Size(int(renderer->width()), int(renderer->height())));
}

TEST_F(RendererRtsmFake, PointLightChainWithoutLightsLeavesItsImageBlackAndSkipsThePointLightPass) {
  build();
  const auto lines = frame();
  const auto omni  = section(lines, "RTSM-rendering-omni");
  const uint32_t w = renderer->width(), h = renderer->height();
  EXPECT_EQ(matching(omni, "dispatch"), (std::vector<std::string>{shape(up(w, 8), up(h, 8), 1)}));
  EXPECT_EQ(RendererAccess::rtsmImage(*renderer, 4), Vantor::Size(int(w), int(h)));
  EXPECT_EQ(RendererAccess::rtsmImage(*renderer, 5), Vantor::Size(int(up(w, 64)), int(up(h, 64))));
  EXPECT_EQ(countPrefix(lines, "marker Point lights"), 0u);
}

}  // namespace

namespace {

TEST_F(RendererRtsmFake, PointLightChainDispatchesInOrderWithALight) {
  build();
  LightGroup::Light light = view->addLight(skarda::VLight{});
  light.setPosition(0, 100, 0);
  light.setRange(500);
  light.setEnabled(true);
  frame();
  const auto lines = frame();
  const auto omni  = section(lines, "RTSM-rendering-omni");
  const uint32_t w = renderer->width(), h = renderer->height();
  const uint32_t tw = up(w, 64), th = up(h, 64);
  const auto dispatches = matching(omni, "dispatch");
  // Clear, light culling, tile binning, face rectangles, tile and light compaction, cluster
  // culling, transform, per-light meshlets and triangles, tasks, triangles per task, raster.
  ASSERT_EQ(dispatches.size(), 13u) << testing::PrintToString(omni);
  EXPECT_EQ(dispatches[0], shape(1, 1, 1));
  EXPECT_EQ(dispatches[2], shape(tw, th, 1));
  EXPECT_EQ(dispatches[3], shape(up(w, 8), up(h, 8), 1));
  EXPECT_EQ(dispatches[4], shape(tw, th, 1));
  EXPECT_EQ(dispatches[7].rfind("dispatchIndirect", 0), 0u);
  EXPECT_EQ(dispatches[8].rfind("dispatchIndirect", 0), 0u);
  EXPECT_EQ(dispatches[9].rfind("dispatchIndirect", 0), 0u);
  EXPECT_EQ(dispatches[10], shape(1, 1, 1));
  EXPECT_EQ(dispatches[11].rfind("dispatchIndirect", 0), 0u);
  EXPECT_EQ(dispatches[12], shape(up(w, 8), up(h, 8), 1));
  // Cluster count, {znear, lights}, {origin, znear}, {znear, clusters}, then the origin.
  EXPECT_EQ(matching(omni, "setPushData"), (std::vector<std::string>{"setPushData 4", "setPushData 8", "setPushData 16",
                                                                  "setPushData 8", "setPushData 12"}));
  EXPECT_EQ(countPrefix(lines, "marker Point lights"), 0u);
}

}  // namespace

namespace {

// The sun chain marks the pages that the high-quality fog's epipolar samples fall in, from the
// slices the same frame traced just before it; at low-quality fog, or with the chain off, nothing
// of it is recorded.
TEST_F(RendererRtsmFake, FogPagesFollowTheEpipolarSlicesAtHighQualityFog) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    int fogRadial;
    bool fogPages;
  };
  const Row rows[] = {
      {"high-quality fog", {"-bl", "1", "-rtsm", "1"}, 1, true},
      {"low-quality fog", {"-bl", "1", "-rtsm", "1"}, 0, false},
      {"traced shadows off", {"-bl", "1", "-rtsm", "0"}, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    // The epipolar slices need the virtual-shadow programs, which need these limits.
    api.props.render.maxClipCullDistances = 8;
    api.props.render.maxViewportSize      = Vantor::Size(16384, 16384);
    build(true, r.args);
    Morrak::settingsSetI("RENDERER_D3D", "zFogRadial", r.fogRadial);
    renderer->setupSettings();
    ASSERT_EQ(renderer->currentSettings().rtsmEnabled, r.args.back() == "1");
    // The first frame: the slices and the pages are both made on the way.
    const auto lines = frame();
    if (!renderer->currentSettings().rtsmEnabled) {
      EXPECT_EQ(countPrefix(lines, "marker RTSM"), 0u);
      EXPECT_EQ(countPrefix(lines, "marker Fog-epipolar"), 0u) << "no technique asks for the slices";
      continue;
    }
    const auto sun        = section(lines, "RTSM-rendering");
    const auto dispatches = matching(sun, "dispatch");
    const uint32_t w = renderer->width(), h = renderer->height();
    if (!r.fogPages) {
      // The clear, then the page marking over the screen straight away.
      ASSERT_EQ(dispatches.size(), 8u) << testing::PrintToString(sun);
      EXPECT_EQ(dispatches[1], shape(up(w, 8), up(h, 8), 1));
      EXPECT_EQ(RendererAccess::vsmImage(*renderer, 4), (std::array<int, 3>{0, 0, 0})) << "no slices made";
      continue;
    }
    const auto markers = matching(lines, "marker ");
    const auto slices  = std::find(markers.begin(), markers.end(), "marker Fog-epipolar");
    ASSERT_NE(slices, markers.end());
    EXPECT_LT(slices - markers.begin(),
              std::find(markers.begin(), markers.end(), "marker RTSM-rendering") - markers.begin());
    // One thread per sample of the 1,024 x 2,048 slice image, 8 x 8 a group here, between the
    // clear and the page marking.
    ASSERT_EQ(dispatches.size(), 9u) << testing::PrintToString(sun);
    EXPECT_EQ(dispatches[1], shape(1024 / 8, 2048 / 8, 1));
    EXPECT_EQ(dispatches[2], shape(up(w, 8), up(h, 8), 1));

    // What the step binds: the slice image and the epipoles the slices wrote, the shadow view's
    // block that the page marking reads too, and the page table the clear has just cleared; it
    // pushes nothing.
    std::vector<long> cut;
    for (size_t i = 0; i < sun.size(); ++i)
      if (sun[i].rfind("dispatch", 0) == 0) cut.push_back(long(i));
    const std::vector<std::string> clear(sun.begin(), sun.begin() + cut[0]);
    const std::vector<std::string> fog(sun.begin() + cut[0] + 1, sun.begin() + cut[1]);
    const std::vector<std::string> marking(sun.begin() + cut[1] + 1, sun.begin() + cut[2]);
    const auto ep = section(lines, "Fog-epipolar");
    EXPECT_EQ(countPrefix(fog, "bind "), 4u) << testing::PrintToString(fog);
    EXPECT_NE(boundAt(fog, 0), "");
    EXPECT_EQ(boundAt(fog, 0), boundAt(ep, 1)) << "the slice image";
    EXPECT_EQ(boundAt(fog, 1), boundAt(marking, 1)) << "the shadow view's block";
    EXPECT_EQ(boundAt(fog, 2), boundAt(ep, 3)) << "the epipoles";
    EXPECT_EQ(boundAt(fog, 3), boundAt(clear, 0)) << "the page table";
    EXPECT_EQ(countPrefix(fog, "setPushData"), 0u);
    const auto programs = matching(sun, "setComputePipeline");
    ASSERT_GE(programs.size(), 3u);
    EXPECT_NE(programs[1], programs[0]);
    EXPECT_NE(programs[1], programs[2]);

    // Steady frames record the same step.
    EXPECT_EQ(matching(section(frame(), "RTSM-rendering"), "dispatch"), dispatches);
  }
}

}  // namespace
