// The passes between the lit scene and the display image, over the fake backend: the water's
// G-buffer and reflections, the fog at both qualities or the underwater tint, and the
// anti-aliasing around the tone mapping.
#include "rendererfakefixture.h"

#include "camera.h"
#include "graphics/renderer.h"
#include "morrak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks which passes a frame records by reading the fake backend's text log. Tests start a
// renderer with build(), push values through settings(), record with frame(), then pick the log
// apart by marker name, so one pass's draws, dispatches or pipeline can be compared without
// depending on the rest of the frame. build() has to come before settings(), which uses the
// renderer it starts.
class RendererPost : public RendererFakeFixture {
 protected:
  void build(std::vector<std::string> args = {}, bool meshShading = false) {
    // The flags are only switched on here, so a loop over both modes has to run the plain one
    // first.
    if (meshShading) {
      api.props.meshlets.meshShader = true;
      api.props.meshlets.taskShader = true;
    }
    // With 64 x 1 threads a group, expected widths are divided by 64 and rounded up while heights
    // stay as they are.
    startRenderer(std::move(args), game_kit::triangleLandscape(), Vantor::IVec3(64, 1, 1));
  }
  void settings(int fogRadial, int envMapping, float vidResIndex) {
    Morrak::settingsSetI("RENDERER_D3D", "zFogRadial", fogRadial);
    Morrak::settingsSetI("ENGINE", "zEnvMappingEnabled", envMapping);
    Morrak::settingsSetF("INTERNAL", "vidResIndex", vidResIndex);
    renderer->setupSettings();
  }
  // The draws and dispatches recorded after a marker, up to the next marker or pass.
  static std::vector<std::string> work(const std::vector<std::string>& lines, const std::string& marker) {
    std::vector<std::string> out;
    bool on = false;
    for (const auto& l : lines) {
      if (l.rfind("marker ", 0) == 0 || l.rfind("beginRendering", 0) == 0) {
        // A beginRendering line also switches this off, so a pass's work is found only if its
        // marker is logged after its beginRendering. The prefixes below accept the indirect and
        // mesh forms too.
        on = l == "marker " + marker;
        continue;
      }
      if (on && (l.rfind("draw", 0) == 0 || l.rfind("dispatch", 0) == 0)) out.push_back(l);
    }
    return out;
  }
  static std::vector<std::string> markers(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind("marker ", 0) == 0) out.push_back(l.substr(7));
    return out;
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  // The name the log gives the pipeline set after a marker.
  static std::string pipelineAfter(const std::vector<std::string>& lines, const std::string& marker) {
    bool on = false;
    for (const auto& l : lines) {
      // Unlike in work(), a beginRendering line does not end the section. The result is empty when
      // the marker is missing or no pipeline is set before the next one.
      if (l.rfind("marker ", 0) == 0) on = l == "marker " + marker;
      if (on && l.rfind("setPipeline ", 0) == 0) return l.substr(12);
    }
    return {};
  }
  static size_t dispatchesOf(const std::vector<std::string>& w) {
    size_t n = 0;
    for (const auto& l : w) n += l.rfind("dispatch ", 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST(RendererCmaa2, EdgeDispatchCoversTheImageWithOverlappingGroups) {
  const struct {
    uint32_t w, h;
    Vantor::IVec3 group, want;
  } cases[] = {
      {640, 480, {16, 16, 1}, {23, 18, 1}},  // 28 pixels a group
      {28, 28, {16, 16, 1}, {1, 1, 1}},
      {29, 1, {16, 16, 1}, {2, 1, 1}},
      {320, 180, {8, 8, 1}, {27, 15, 1}},  // 12 pixels a group
      {1, 1, {8, 8, 1}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.group.x << "x" << c.group.y);
    // The expected counts fit a step of 2 x (threads - 2) pixels, rounded up: 16 threads give 28,
    // so 640 / 28 becomes 23 and 480 / 28 becomes 18. One pixel past a step, as with 29, costs
    // another group.
    const Vantor::IVec3 got = Renderer::cmaa2EdgeDispatch(c.w, c.h, c.group);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.z, 1);
  }
}

TEST_F(RendererPost, FogPassesFollowTheQualityAndTheCamerasWater) {
  build();
  const struct {
    const char* what;
    int fogRadial;
    bool inWater;
    std::vector<std::string> luts;
    bool fog;
  } rows[] = {
      // 128 x 64 volume columns at 64 threads a group, then the 640 x 480 occlusion mask.
      {"high quality: separable volumes and the mask", 1, false, {"dispatch 2x64x1", "dispatch 10x480x1"}, true},
      {"low quality: one volume", 0, false, {"dispatch 3x90x1"}, true},
      {"under water the tint replaces the fog", 1, true, {"dispatch 2x64x1", "dispatch 10x480x1"}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    settings(r.fogRadial, 0, 0);
    camera.setInWater(r.inWater);
    const auto lines = frame();
    // The same lookup work is expected in and out of water; only the later pass differs. At low
    // quality, 3 groups of 64 threads span a width of 129 to 192.
    EXPECT_EQ(work(lines, "Fog-LUTs"), r.luts);
    const auto m = markers(lines);
    EXPECT_EQ(has(m, "Fog"), r.fog);
    EXPECT_EQ(has(m, "Underwater"), r.inWater);
    EXPECT_TRUE(has(m, "GWater"));
    EXPECT_TRUE(has(m, "Reflections"));
    if (r.fog) EXPECT_EQ(work(lines, "Fog").size(), 1u);
  }
}

TEST_F(RendererPost, ReflectionsChooseTheMarchAndTheTiles) {
  for (bool mesh : {false, true}) {
    SCOPED_TRACE(mesh ? "mesh shading" : "full-screen triangle");
    build(mesh ? std::vector<std::string>{"-ms", "1"} : std::vector<std::string>{}, mesh);
    settings(0, 0, 0);
    const auto plain = frame();
    settings(0, 1, 0);
    const auto ssr = frame();
    EXPECT_NE(pipelineAfter(plain, "Reflections"), pipelineAfter(ssr, "Reflections"));
    // 640 x 480 in 8 x 8 tiles.
    const std::vector<std::string> want = {mesh ? "dispatchMesh 80x60x1" : work(plain, "Reflections").at(0)};
    // Without mesh shading, want is the pass's own first entry, so equality proves that the pass
    // records exactly one piece of work, and the next check that it is a draw.
    EXPECT_EQ(work(plain, "Reflections"), want);
    if (!mesh) EXPECT_EQ(want[0].rfind("draw ", 0), 0u) << want[0];
    // GoogleTest calls TearDown() once more after the body, so it has to tolerate a repeated call.
    TearDown();
  }
}

TEST_F(RendererPost, AntiAliasingOnlyAtFullResolution) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    float vidResIndex;
    bool cmaa2;
  } rows[] = {
      {"preset 1 at full resolution", {"-aa", "1"}, 0, true},
      {"preset 1 with a scaled scene", {"-aa", "1"}, 1, false},
      {"no preset", {}, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    build(r.args);
    settings(0, 0, r.vidResIndex);
    const auto lines = frame();
    const auto m     = markers(lines);
    EXPECT_EQ(has(m, "CMAA2 & Tonemapping"), r.cmaa2);
    EXPECT_EQ(m.back(), "Tonemapping");
    if (r.cmaa2) {
      const auto edges = work(lines, "CMAA2 & Tonemapping");
      ASSERT_EQ(edges.size(), 2u);
      // The fake programs report 64 x 1 threads: 124 pixels a group across, one row a group down.
      const Vantor::IVec3 n = Renderer::cmaa2EdgeDispatch(640, 480, Vantor::IVec3(64, 1, 1));
      // 640 / 124 rounds up to 6, so the expected line is dispatch 6x480x1.
      EXPECT_EQ(edges[0], "dispatch " + std::to_string(n.x) + "x" + std::to_string(n.y) + "x1");
      EXPECT_EQ(edges[1].rfind("dispatchIndirect ", 0), 0u);
      EXPECT_EQ(edges[1].substr(edges[1].size() - 2), "+0");
      const auto tail = work(lines, "Tonemapping");
      ASSERT_EQ(tail.size(), 2u);
      EXPECT_EQ(tail[1].rfind("drawIndirect ", 0), 0u);
      // Offset 12 lies just past the three 32-bit group counts that the dispatch reads at offset
      // 0. The comparison below strips the command names, 17 and 13 characters with their space,
      // and these offsets, which leaves the buffer.
      EXPECT_EQ(tail[1].substr(tail[1].size() - 3), "+12");
      // The indirect dispatch and draw read the same buffer.
      EXPECT_EQ(edges[1].substr(17, edges[1].size() - 19), tail[1].substr(13, tail[1].size() - 16));
    } else {
      EXPECT_EQ(work(lines, "Tonemapping").size(), 1u);
    }
    TearDown();
  }
}

}  // namespace
