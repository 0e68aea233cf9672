// Point-light page requests on lavapipe: a floor facing a light, seen at footprints from fine to
// coarse, and the requests of its faces after marking and after the post-process; the tile's light
// limits that mark nothing.
#include "postpassesfixture.h"

#include "graphics/lightgroup.h"

#include <game_kit/graphics/gbuffer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace postpasses;
using game_kit::SyntheticGBuffer;

class VsmOmniGpu : public PostPassesGpu {
 protected:
  void SetUp() override {
    PostPassesGpu::SetUp();
    if (HasFatalFailure()) return;
    if (!Shaders::isVsmSupported()) GTEST_SKIP() << "the device does not pass isVsmSupported";
  }

  struct Push {
    Vec3 originLwc;
    float znear;
    float vsmMipBias;
  };

  // Marks the requests of `lights` copies of one light over a 16 x 16 floor at depth 0.9 seen
  // through a camera whose picture spans `span` world units; returns the light table words
  // (6 per light), before and after the post-process.
  std::pair<std::vector<uint32_t>, std::vector<uint32_t>> mark(float span, uint32_t lights) {
    const uint32_t w = 16, h = 16;
    SyntheticGBuffer g(w, h);
    const uint8_t grey[3] = {128, 128, 128};
    g.fill(grey, 0, Vec3(0, 0, -1), 0.9f);
    makeScene(w, h, [&](auto& u) {
      u.view              = Vantor::Matrix4x4::mkIdentity();
      u.project           = Vantor::Matrix4x4::mkIdentity();
      u.viewProjectLwcInv = scale(span / 2, span / 2, 1);
    });
    const std::vector<LightGroup::LightSsbo> recs(lights, {Vec3(0, 0, 0.2f), 1.0f, Vec3(1, 1, 1), 0});
    std::vector<uint32_t> visible(4 + 4 * size_t(lights), 0);
    visible[0] = lights;
    for (uint32_t i = 0; i < lights; ++i) {
      visible[4 + i * 4]     = i;
      visible[4 + i * 4 + 1] = 0;
      visible[4 + i * 4 + 2] = 15u | 15u << 16;
    }
    const std::vector<uint32_t> zeros(6 * size_t(lights), 0);
    const Vantor::Texture2d diff   = dev->texture(pixmap(w, h, Vantor::TextureFormat::RGBA8, g.diffuse), false);
    const Vantor::Texture2d norm   = words(w, h, g.normals);
    const Vantor::Texture2d depth  = floats(w, h, g.depth);
    const Vantor::StorageBuffer ls = dev->ssbo(recs.data(), recs.size() * sizeof(recs[0]));
    const Vantor::StorageBuffer vl = dev->ssbo(visible.data(), visible.size() * 4);
    Vantor::StorageBuffer omni     = dev->ssbo(zeros.data(), zeros.size() * 4);
    Vantor::StorageImage dbg       = dev->image2d(Vantor::TextureFormat::R32U, w, h);
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> out{zeros, zeros};
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, sg->uboGlobal[SceneGlobals::V_Main]);
      enc.setBinding(1, diff, Vantor::Sampler::nearest());
      enc.setBinding(2, norm, Vantor::Sampler::nearest());
      enc.setBinding(3, depth, Vantor::Sampler::nearest());
      enc.setBinding(4, ls);
      enc.setBinding(5, vl);
      enc.setBinding(6, omni);
      enc.setBinding(7, dbg, Vantor::Sampler::nearest(), 0);
      enc.setPushData(Push{Vec3(0, 0, 0), 0.01f, 0.f});
      enc.setPipeline(shaders->vsmMarkOmniPages);
      enc.dispatchThreads(w, h, 1);
    });
    dev->readBytes(omni, out.first.data(), out.first.size() * 4);
    run([&](auto& enc) {
      enc.setFramebuffer({});
      enc.setBinding(0, omni);
      enc.setPushData(lights);
      enc.setPipeline(shaders->vsmPostprocessOmni);
      enc.dispatchThreads(lights, 1, 1);
    });
    dev->readBytes(omni, out.second.data(), out.second.size() * 4);
    return out;
  }
};

// The light sits 0.7 in front of the floor, which it sees through its +z face (4): a pixel step
// of span / 16 moves the face coordinate by 512 x span / 22.4 texels, so footprint F needs a span
// of about 2^(F - 1.5) / 22.86. Every pixel of the tile has the same footprint, those at the
// picture's right and lower edge included.
TEST_F(VsmOmniGpu, FacesRequestPagesByTheFootprintOfTheirPixels) {
  const struct {
    const char* what;
    float span;
    uint32_t marked, after;
  } cases[] = {
      {"footprint 0: five pages per side, four after the post-process", 0.01548f, 5, 4},
      {"footprint 1: three, then two", 0.03094f, 3, 2},
      {"footprint 2: two, then one", 0.0619f, 2, 1},
      {"footprint 3: one, which stays", 0.1238f, 1, 1},
      {"footprint 4: one", 0.2476f, 1, 1},
      {"footprint 5: one", 0.495f, 1, 1},
      {"footprint 6: too coarse for a page", 0.99f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [marked, after] = mark(c.span, 1);
    for (uint32_t f = 0; f < 6; ++f) {
      EXPECT_EQ(marked[f], f == 4 ? c.marked : 0u) << "face " << f << " marked";
      EXPECT_EQ(after[f], f == 4 ? c.after : 0u) << "face " << f << " after the post-process";
    }
  }
}

TEST_F(VsmOmniGpu, TooManyLightsInATileMarkNothing) {
  const struct {
    const char* what;
    uint32_t lights;
    bool marks;
  } cases[] = {
      {"42 lights within the tile's depths", 42, true},
      {"43 lights within the tile's depths", 43, false},
      {"257 lights overlapping the tile", 257, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto marked = mark(0.1238f, c.lights).first;
    for (uint32_t i = 0; i < c.lights; ++i) ASSERT_EQ(marked[i * 6 + 4], c.marks ? 1u : 0u) << "light " << i;
  }
}

}  // namespace
