// The anti-aliasing on lavapipe: its three passes around the tone mapping over small linear
// pictures, against the plain tone mapping of the same picture.
#include "postpassesfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace postpasses;

class Cmaa2 : public PostPassesGpu {
 protected:
  // The working set as the renderer sizes it for a w x h scene.
  struct WorkingSet {
    Vantor::StorageImage workingEdges, heads;
    Vantor::StorageBuffer candidates, locations, items, control, indirect;
  };
  WorkingSet workingSet(uint32_t w, uint32_t h) {
    const size_t px = size_t(w) * h;
    auto zeroed     = [&](size_t n) { return dev->ssbo(std::vector<uint8_t>(n, 0).data(), n); };
    WorkingSet s;
    s.workingEdges = dev->image2d(Vantor::TextureFormat::R8, (w + 1) / 2, h);
    s.heads        = dev->image2d(Vantor::TextureFormat::R32U, (w + 1) / 2, (h + 1) / 2);
    s.candidates   = zeroed(px / 4 * 4);
    s.locations    = zeroed((px + 3) / 6 * 4);
    s.items        = zeroed(px * 4);
    s.control      = zeroed(20);
    s.indirect     = zeroed(28);
    return s;
  }
  std::vector<uint8_t> tonemapped(const Vantor::Texture2d& scene, uint32_t w, uint32_t h) {
    Vantor::Attachment out = dev->attachment(Vantor::TextureFormat::RGBA8, w, h);
    run([&](auto& enc) { tonemap(enc, out, scene); });
    return readBytes(out);
  }
  void tonemap(Vantor::Encoder<Vantor::CommandBuffer>& enc, Vantor::Attachment& out, const Vantor::Texture2d& scene) {
    enc.setFramebuffer({{out, Vantor::Discard, Vantor::Preserve}});
    enc.setPushData(Renderer::VideoSettings{});
    enc.setBinding(1, scene, Vantor::Sampler::nearest());
    enc.setPipeline(shaders->tonemapping);
    enc.draw(nullptr, 0, 3);
  }
  // One anti-aliased frame, recorded as the renderer records it.
  std::vector<uint8_t> antiAliased(WorkingSet& s, const Vantor::Texture2d& scene, uint32_t w, uint32_t h, size_t preset) {
    Vantor::Attachment out = dev->attachment(Vantor::TextureFormat::RGBA8, w, h);
    const Vantor::ComputePipeline& edges = shaders->cmaa2EdgeColor2x2Presets[preset];
    run([&](auto& enc) {
      auto bind = [&]() {
        enc.setBinding(0, scene, Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge));
        enc.setBinding(1, s.workingEdges, Vantor::Sampler::nearest(), 0);
        enc.setBinding(2, s.candidates);
        enc.setBinding(3, s.locations);
        enc.setBinding(4, s.items);
        enc.setBinding(5, s.heads, Vantor::Sampler::nearest(), 0);
        enc.setBinding(6, s.control);
      };
      enc.setFramebuffer({});
      bind();
      enc.setBinding(7, s.indirect);
      enc.setPipeline(edges);
      const Vantor::IVec3 n = Renderer::cmaa2EdgeDispatch(w, h, edges.workGroupSize());
      enc.dispatch(size_t(n.x), size_t(n.y), 1);
      bind();
      enc.setBinding(7, s.indirect);
      enc.setPipeline(shaders->cmaa2ProcessCandidates);
      enc.dispatchIndirect(s.indirect, 0);
      tonemap(enc, out, scene);
      bind();
      enc.setPushData(Renderer::VideoSettings{});
      enc.setPipeline(shaders->cmaa2DeferredColorApply2x2);
      enc.drawIndirect(s.indirect, 12);
    });
    return readBytes(out);
  }
};

// Two greys a step apart that only the finer preset counts as an edge: 0.125 in the programs'
// display-like encoding sqrt(x / (1 + x)).
constexpr float kDark = 0.25f, kMid = 0.486f, kBright = 4.f;

std::vector<Vec4> picture(uint32_t w, uint32_t h, const std::function<float(uint32_t, uint32_t)>& f) {
  std::vector<Vec4> px;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float v = f(x, y);
      px.push_back(Vec4(v, v, v, 1));
    }
  return px;
}

TEST_F(Cmaa2, PicturesWithoutJaggedEdgesPassThroughUnchanged) {
  const uint32_t w = 32, h = 32;
  const struct {
    const char* what;
    std::function<float(uint32_t, uint32_t)> f;
  } cases[] = {
      {"flat", [](uint32_t, uint32_t) { return 0.3f; }},
      {"a gentle gradient", [](uint32_t x, uint32_t y) { return 0.1f + 0.01f * float(x + y); }},
      {"a straight edge longer than the trace", [](uint32_t x, uint32_t) { return x < 13 ? kDark : kBright; }},
  };
  for (size_t preset : {size_t(1), size_t(2)}) {
    WorkingSet s = workingSet(w, h);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " preset " + std::to_string(preset));
      const Vantor::Texture2d scene = colours(w, h, picture(w, h, c.f));
      EXPECT_EQ(antiAliased(s, scene, w, h, preset), tonemapped(scene, w, h));
    }
  }
}

TEST_F(Cmaa2, JaggedEdgesBlendOnlyNextToTheEdgeAndBetweenItsColours) {
  const uint32_t w = 32, h = 24;
  const struct {
    const char* what;
    float low, high;
    size_t preset;
    bool blends;
  } cases[] = {
      {"a strong staircase, coarse preset", kDark, kBright, 1, true},
      {"a strong staircase, fine preset", kDark, kBright, 2, true},
      {"a faint staircase is no edge to the coarse preset", kDark, kMid, 1, false},
      {"a faint staircase is an edge to the fine preset", kDark, kMid, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A line falling one pixel every four: steps of short horizontal runs.
    auto side = [](uint32_t x, uint32_t y) { return y * 4 + 2 > x + 20; };
    const auto pic = picture(w, h, [&](uint32_t x, uint32_t y) { return side(x, y) ? c.high : c.low; });
    const Vantor::Texture2d scene = colours(w, h, pic);
    WorkingSet s                   = workingSet(w, h);
    const auto plain               = tonemapped(scene, w, h);
    const auto aa                  = antiAliased(s, scene, w, h, c.preset);
    const uint8_t lo = plain[0], hi = plain[(h - 1) * w * 4 + 0];
    size_t changed = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = (y * w + x) * 4;
        if (aa[i] == plain[i]) continue;
        ++changed;
        const std::string at = std::to_string(x) + "," + std::to_string(y);
        bool nextToEdge      = false;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = int(x) + dx, ny = int(y) + dy;
          if (nx >= 0 && ny >= 0 && nx < int(w) && ny < int(h) && side(uint32_t(nx), uint32_t(ny)) != side(x, y))
            nextToEdge = true;
        }
        EXPECT_TRUE(nextToEdge) << at;
        // The dither moves a channel by one step either way.
        EXPECT_GE(int(aa[i]), int(lo) - 1) << at;
        EXPECT_LE(int(aa[i]), int(hi) + 1) << at;
        EXPECT_EQ(aa[i + 3], 255) << at;
      }
    EXPECT_EQ(changed > 0, c.blends) << changed;
    // The counters start over every frame: the same picture again gives the same pixels.
    EXPECT_EQ(antiAliased(s, scene, w, h, c.preset), aa);
  }
}

// The byte the tone mapping gives a grey of linear value v with the default video settings, before
// its dither of half a step either way.
double displayed(double v) {
  const double t = std::clamp(v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14), 0.0, 1.0);
  return 255 * std::pow(t, 0.45454544);
}

// The share of the other colour in the pixel k pixels from a step, when the line from the step meets
// the edge h pixels away: the area under the line over that pixel.
double stepShare(double k, double h) {
  if (k >= h) return 0;
  if (k + 1 <= h) return 0.5 * (1 - (k + 0.5) / h);
  return (h - k) * (h - k) / (4 * h);
}

TEST_F(Cmaa2, LongShallowStairsBlendAlongTheirWholeRun) {
  // Bright above a boundary that falls one row every 32 pixels, at x = 32 and x = 64: runs of 32,
  // twice what a short trace reaches. In the row of each step the dark pixels left of it and the
  // bright ones right of it take the other colour, falling from nearly half at the step to nothing
  // at the middle of the run.
  const uint32_t w = 96, h = 8;
  auto bright      = [](uint32_t x, uint32_t y) { return y < 2 + x / 32; };
  const auto pic   = picture(w, h, [&](uint32_t x, uint32_t y) { return bright(x, y) ? kBright : kDark; });
  const Vantor::Texture2d scene = colours(w, h, pic);
  for (size_t preset : {size_t(1), size_t(2)}) {
    WorkingSet s  = workingSet(w, h);
    const auto aa = antiAliased(s, scene, w, h, preset);
    for (uint32_t step : {32u, 64u}) {
      const uint32_t row = step / 32 + 1;
      for (uint32_t k = 0; k < 20; ++k) {
        SCOPED_TRACE("preset " + std::to_string(preset) + ", step " + std::to_string(step) + ", pixel " +
                     std::to_string(k));
        const double share = stepShare(k, 16);
        const size_t left = (row * w + step - 1 - k) * 4, right = (row * w + step + k) * 4;
        EXPECT_NEAR(aa[left], displayed(kDark + (kBright - kDark) * share), 2.5) << "dark side";
        EXPECT_NEAR(aa[right], displayed(kBright + (kDark - kBright) * share), 2.5) << "bright side";
        // The rows beside the step's keep their colours (as far as the other step's run is away).
        for (uint32_t other : {row - 1, row + 1}) {
          if (k >= 16) break;
          const size_t i = (other * w + step - 1 - k) * 4;
          EXPECT_NEAR(aa[i], displayed(bright(step - 1 - k, other) ? kBright : kDark), 1.5) << "row " << other;
        }
      }
    }
  }
}

TEST_F(Cmaa2, SymmetricEdgePairsKeepLinesAndShareNotchesExactly) {
  const uint32_t w = 40, h = 12;
  // Lines one pixel wide: each of their pixels has two opposite edges, which is no shape to blur.
  // A notch one row deep and five pixels long steps towards the same side at both its ends: both
  // halves ramp from their end, and its middle pixel takes both triangles of the line's tips.
  const struct {
    const char* what;
    std::function<bool(uint32_t, uint32_t)> bright;
  } pictures[] = {
      {"a horizontal line", [](uint32_t, uint32_t y) { return y == 5; }},
      {"a vertical line", [](uint32_t x, uint32_t) { return x == 17; }},
      {"a notch", [](uint32_t x, uint32_t y) { return y < 5 || (y == 5 && x >= 10 && x < 15); }},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.what);
    const auto pic = picture(w, h, [&](uint32_t x, uint32_t y) { return p.bright(x, y) ? kBright : kDark; });
    const Vantor::Texture2d scene = colours(w, h, pic);
    WorkingSet s                  = workingSet(w, h);
    const auto aa                 = antiAliased(s, scene, w, h, 1);
    if (std::string(p.what) != "a notch") {
      EXPECT_EQ(aa, tonemapped(scene, w, h));
      continue;
    }
    for (uint32_t k = 0; k < 5; ++k) {
      SCOPED_TRACE("notch pixel " + std::to_string(k));
      const double share = stepShare(std::min(k, 4 - k), 2.5) * (k == 2 ? 2 : 1);
      EXPECT_NEAR(aa[(5 * w + 10 + k) * 4], displayed(kBright + (kDark - kBright) * share), 2.5);
    }
    // Mirror pixels of the notch match to the dither's step.
    for (uint32_t k = 0; k < 2; ++k) EXPECT_NEAR(aa[(5 * w + 10 + k) * 4], aa[(5 * w + 14 - k) * 4], 1);
  }
}

}  // namespace
