// The virtual-shadow driver of the renderer on the fake backend (which passes the device check):
// the resources it makes on first use, the order of its steps with their bindings and dispatch
// shapes, and what the settings and lights change in them.
#include "rendererfakefixture.h"

#include "graphics/lightgroup.h"
#include "graphics/renderer.h"
#include "graphics/worldview.h"
#include "morrak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class RendererVsmFake : public RendererFakeFixture {
 protected:
  void build(std::vector<std::string> args, int fogRadial = 0) {
    offerShadowTechniques(false);
    startRenderer(std::move(args), game_kit::triangleLandscape(), Vantor::IVec3(64, 1, 1),
                  [&] { Morrak::settingsSetI("RENDERER_D3D", "zFogRadial", fogRadial); });
    renderer->setupSettings();
    api.log.clear();
  }
  void TearDown() override {
    lights.clear();
    RendererFakeFixture::TearDown();
  }
  void addLight() {
    skarda::LightPreset p;
    p.preset = "VSM";
    p.range  = 500;
    lights.push_back(view->gLights->add(p));
  }
  // The markers of the virtual-shadow and fog steps, in frame order.
  static std::vector<std::string> shadowMarkers(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& m : only(lines, "marker "))
      if (m.rfind("VSM", 0) == 0 || m.rfind("Fog-epipolar", 0) == 0 || m.rfind("DirectSunLight", 0) == 0)
        out.push_back(m);
    return out;
  }
  // The binding slots used in a step, in order.
  static std::vector<int> slots(const std::vector<std::string>& s) {
    std::vector<int> out;
    for (const auto& l : only(s, "bind ")) out.push_back(std::stoi(l));
    return out;
  }

  std::vector<LightGroup::Light> lights;
};

}  // namespace

TEST_F(RendererVsmFake, StepsFollowTheSettingsAndTheFogQuality) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int fogRadial;
    std::vector<std::string> markers;
  } rows[] = {
      {"off: nothing of it", {}, 0, {"DirectSunLight"}},
      {"low-quality fog: the page steps alone", {"-vsm", "1"}, 0,
       {"VSM-pages", "VSM-pages-alloc", "VSM-visibility", "VSM-rendering", "DirectSunLight-VSM"}},
      {"high-quality fog: the slices first, the fog's pages, the fog's shadow", {"-vsm", "1"}, 1,
       {"Fog-epipolar", "VSM-pages", "VSM-pages-epipolar", "VSM-pages-alloc", "VSM-visibility", "VSM-rendering",
        "VSM-epipolar-fog", "DirectSunLight-VSM"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    build(r.args, r.fogRadial);
    ASSERT_TRUE(Shaders::isVsmSupported());
    frame();
    EXPECT_EQ(shadowMarkers(frame()), r.markers);
  }
}

TEST_F(RendererVsmFake, ResourcesAreMadeOnFirstUseAtTheirSizes) {
  build({"-vsm", "1"}, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RendererAccess::vsmBufferBytes(*renderer, i), 0u) << i;
  addLight();
  addLight();
  frame();
  // The fake's reflection sizes a runtime array as 16 bytes of header and 4 per element.
  EXPECT_EQ(RendererAccess::vsmBufferBytes(*renderer, 0), 16u + 4096 * 4);
  EXPECT_EQ(RendererAccess::vsmBufferBytes(*renderer, 1), 16u + 4096 * 4);
  EXPECT_EQ(RendererAccess::vsmBufferBytes(*renderer, 2), 16u + 12 * 4) << "six words per light";
  EXPECT_EQ(RendererAccess::vsmBufferBytes(*renderer, 3), 16u + 2 * 4);
  EXPECT_EQ(RendererAccess::vsmBufferBytes(*renderer, 4), 16u + 2048 * 4);
  using A = std::array<int, 3>;
  EXPECT_EQ(RendererAccess::vsmImage(*renderer, 0), (A{32, 32, 16}));
  EXPECT_EQ(RendererAccess::vsmImage(*renderer, 1), (A{32, 32, 16}));
  EXPECT_EQ(RendererAccess::vsmImage(*renderer, 2), (A{8192, 8192, 1}));
  EXPECT_EQ(RendererAccess::vsmImage(*renderer, 3), (A{int(renderer->width()), int(renderer->height()), 1}));
  EXPECT_EQ(RendererAccess::vsmImage(*renderer, 4), (A{1024, 2048, 1}));

  // A steady frame makes nothing new.
  std::vector<std::string> lines = frame();
  EXPECT_EQ(only(lines, "createStorageImage").size() + only(lines, "createZBuffer").size(), 0u);

  // A new swapchain size empties them; the next frame makes them again.
  renderer->resetSwapchain();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RendererAccess::vsmBufferBytes(*renderer, i), 0u) << i;
  EXPECT_EQ(RendererAccess::vsmImage(*renderer, 0), (A{0, 0, 0}));
  frame();
  EXPECT_EQ(RendererAccess::vsmImage(*renderer, 2), (A{8192, 8192, 1}));
  EXPECT_EQ(RendererAccess::vsmBufferBytes(*renderer, 2), 16u + 12 * 4);
}

TEST_F(RendererVsmFake, PageStepsByLightsAndRayTracedShadows) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int lights;
    // Dispatches of "VSM-pages": clear, then the omni clear and culling, the sun marking, the
    // omni marking and its post-process.
    std::vector<std::string> dispatches;
  } rows[] = {
      {"no lights: only the sun's pages", {"-vsm", "1"}, 0, {"1x32x16", "10x480x1"}},
      {"a light: the point-light steps too", {"-vsm", "1"}, 1,
       {"1x32x16", "1x1x1", "1x1x1", "10x480x1", "10x480x1", "1x1x1"}},
      {"ray-traced shadows: no sun marking, point lights still marked", {"-vsm", "1", "-rtsm", "1", "-bl", "1"}, 1,
       {"1x32x16", "1x1x1", "1x1x1", "10x480x1", "1x1x1"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    build(r.args);
    ASSERT_EQ(renderer->currentSettings().rtsmEnabled, r.args.size() > 2);
    for (int i = 0; i < r.lights; ++i) addLight();
    frame();
    const std::vector<std::string> lines = frame();
    const std::vector<std::string> pages = step(lines, "VSM-pages");
    EXPECT_EQ(only(pages, "dispatch "), r.dispatches) << testing::PrintToString(pages);
    if (r.lights == 0) {
      EXPECT_EQ(RendererAccess::vsmBufferBytes(*renderer, 2), 0u) << "an empty face table";
    }

    // Clumping over the table, listing in 17 groups, then one group each for placement and merging.
    const std::vector<std::string> alloc = step(lines, "VSM-pages-alloc");
    EXPECT_EQ(only(alloc, "dispatch "), (std::vector<std::string>{"1x32x16", "17x1x1", "1x1x1", "1x1x1"}));
    EXPECT_EQ(slots(alloc), (std::vector<int>{0, 1, 0, 1, 2, 3, 4}));

    // The atlas is the only target of the page draws, cleared to 0.
    const std::vector<std::string> rendering = step(lines, "VSM-rendering");
    EXPECT_TRUE(std::none_of(rendering.begin(), rendering.end(),
                             [](const std::string& l) { return l.rfind("dispatch", 0) == 0; }));
  }
}

TEST_F(RendererVsmFake, SunPassBindsThePagesAndPushesTheMipBias) {
  build({"-vsm", "1"});
  frame();
  const std::vector<std::string> s = step(frame(), "DirectSunLight-VSM");
  EXPECT_EQ(slots(s), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8}));
  // The camera origin first, replaced by the bias once the pipeline is bound.
  std::vector<std::string> order;
  for (const auto& l : s)
    if (l.rfind("setPushData", 0) == 0 || l.rfind("setPipeline", 0) == 0) order.push_back(l.substr(0, l.find(' ')) + (l.rfind("setPushData", 0) == 0 ? l.substr(l.find(' ')) : ""));
  EXPECT_EQ(order, (std::vector<std::string>{"setPushData 12", "setPipeline", "setPushData 4"}));
}

TEST_F(RendererVsmFake, HighQualityFogSlicesAndTheirShadow) {
  build({"-vsm", "1"}, 1);
  frame();
  const std::vector<std::string> lines = frame();
  // One work group of 256 per slice.
  EXPECT_EQ(only(step(lines, "Fog-epipolar"), "dispatch "), (std::vector<std::string>{"2048x1x1"}));
  EXPECT_EQ(slots(step(lines, "Fog-epipolar")), (std::vector<int>{0, 1, 2, 3, 4}));
  // The fog's samples over the 1,024 x 2,048 ray image mark pages, then read them.
  EXPECT_EQ(only(step(lines, "VSM-pages-epipolar"), "dispatch "), (std::vector<std::string>{"16x2048x1"}));
  const std::vector<std::string> fog = step(lines, "VSM-epipolar-fog");
  EXPECT_EQ(only(fog, "dispatch "), (std::vector<std::string>{"16x2048x1", "10x480x1"}));
  EXPECT_EQ(slots(fog), (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
}
