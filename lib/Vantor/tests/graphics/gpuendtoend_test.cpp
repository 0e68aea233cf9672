/*
 * Draws a small frame on a real Vulkan device and compares every pixel with values worked out on
 * the CPU. drawFrames sets up an environment for a capability mask, runs the frame twice and
 * returns the pixels together with the number of backend calls, submits aside, that the second run
 * made. expected() repeats the same layout and blend arithmetic, so a rectangle or colour changed
 * in one has to be changed in the other. The frame drawn with mask 0 is the reference, and the
 * frames drawn with other masks must match it byte for byte.
 */
#include <Vantor/formats/pixmap.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>

#include <vantor_kit/countingapi.h>
#include <vantor_kit/gpuenvironment.h>
#include <vantor_kit/vertex2d.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace Vantor;

namespace {

constexpr int W = 16, H = 12;

int channel(float f) {
  return int(std::lround(std::clamp(f, 0.f, 1.f) * 255.f));
}

using Px = std::array<int, 4>;

Px pixelAt(const Pixmap& pm, int x, int y) {
  const auto* p = static_cast<const uint8_t*>(pm.data()) + 4 * (size_t(y) * pm.w() + size_t(x));
  return {p[0], p[1], p[2], p[3]};
}

struct Frames {
  Pixmap pixels;
  // Starts at -1 so that a value never filled in cannot pass for the expected 0.
  int repeatedCreations = -1;  // backend objects made by the second run of the same frame
};

// Pass 1 clears the target and draws the untextured brush (a back-facing quad over everything is
// culled); pass 2 loads the result and blends, adds, overwrites and draws a texture. The same frame
// runs twice; the second run must make no new object.
Frames drawFrames(uint32_t mask) {
  vantor_kit::GpuEnvironment env(mask, false);
  // Sits between the device and the real backend and counts the calls that pass through.
  vantor_kit::CountingApi api(env.api());
  Frames out;
  {
    Device dev(api);
    const Size sz(W, H);
    auto target = dev.attachment(TextureFormat::RGBA8, W, H, false);
    auto red    = dev.vbo(vantor_kit::quad(Rect(2, 1, 8, 6), sz, {1, 0, 0, 1}));
    // White over the whole target: if it were not culled, it would hide both the clear colour and
    // the red quad.
    auto hidden = dev.vbo(vantor_kit::backFacingQuad(Rect(0, 0, W, H), sz, {1, 1, 1, 1}));
    auto blend  = dev.vbo(vantor_kit::quad(Rect(0, 8, 8, 4), sz, {0, 1, 0, 0.25f}));
    auto add    = dev.vbo(vantor_kit::quad(Rect(8, 8, 4, 4), sz, {0.5f, 0.25f, 0, 0.5f}));
    auto over   = dev.vbo(vantor_kit::quad(Rect(12, 0, 4, 4), sz, {0.2f, 0.4f, 0.6f, 0.8f}));
    auto texq   = dev.vbo(vantor_kit::quad(Rect(12, 4, 4, 4), sz, {1, 0.5f, 1, 1}));
    Pixmap texels(2, 2, TextureFormat::RGBA8);
    const uint8_t t[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    std::memcpy(texels.data(), t, sizeof(t));
    auto tex = dev.texture(texels, false);
    auto cmd = dev.commandBuffer();

    auto frame = [&] {
      {
        // The encoder lives in its own block so that the recording has ended by the time the
        // buffer is submitted.
        auto enc = cmd.startEncoding(dev);
        enc.setFramebuffer({{target, Vec4(0, 0, 1, 1), Preserve}});
        enc.setPipeline(dev.builtin().empty().brush);
        enc.draw(red, 0, red.size());
        enc.draw(hidden, 0, hidden.size());
        enc.setFramebuffer({{target, Preserve, Preserve}});
        enc.setPipeline(dev.builtin().empty().brushB);
        enc.draw(blend, 0, blend.size());
        enc.setPipeline(dev.builtin().empty().brushA);
        enc.draw(add, 0, add.size());
        enc.setPipeline(dev.builtin().empty().brush);
        enc.draw(over, 0, over.size());
        enc.setPipeline(dev.builtin().texture2d().brush);
        enc.setBinding(0, tex, Sampler::nearest());
        enc.draw(texq, 0, texq.size());
      }
      // Waiting here also lets the next run record the same command buffer again, with the GPU
      // done with it.
      dev.submit(cmd).wait();
    };
    frame();
    // Whatever the first run creates on demand is forgiven; counting starts from here.
    api.clear();
    frame();
    // The one submit a frame needs is taken out, so what remains should be zero.
    out.repeatedCreations = api.total() - api.calls("submit");
    out.pixels            = dev.readPixels(target);
  }
  env.shutdown();
  // Checked after the device and its resources are destroyed and the environment is shut down, so
  // errors reported during teardown count as well.
  EXPECT_TRUE(env.validationErrors().empty()) << "mask " << mask << ": " << env.joinedErrors();
  return out;
}

// What each region must read back as.
Px expected(int x, int y) {
  const Px clear{0, 0, 255, 255};
  auto in = [&](int rx, int ry, int rw, int rh) { return x >= rx && x < rx + rw && y >= ry && y < ry + rh; };
  // What pass 1 leaves behind, and what the blends of pass 2 read as their destination.
  Px dst  = in(2, 1, 8, 6) ? Px{255, 0, 0, 255} : clear;
  if (in(0, 8, 8, 4)) {
    const float a = 0.25f, src[4] = {0, 1, 0, 0.25f};
    Px r;
    // The region lies on the clear colour alone, since the red quad ends at row 6. Green is 0.25 *
    // 1 = 0.25, or 64; blue is 0.75 * 1, or 191; alpha is 0.25 * 0.25 + 0.75 = 0.8125, or 207.
    for (int c = 0; c < 4; ++c) r[c] = channel(a * src[c] + (1 - a) * float(dst[c]) / 255.f);
    return r;
  }
  if (in(8, 8, 4, 4)) {
    const float src[4] = {0.5f, 0.25f, 0, 0.5f};
    Px r;
    // Source and destination are summed without weights: red 0.5 gives 128 and green 0.25 gives
    // 64, while blue stays 255 and alpha reaches 1.5, which is clamped to 255.
    for (int c = 0; c < 4; ++c) r[c] = channel(src[c] + float(dst[c]) / 255.f);
    return r;
  }
  // Drawn without blending, so the alpha of 0.8 is stored as 204 instead of being mixed with the
  // clear colour.
  if (in(12, 0, 4, 4)) return {channel(0.2f), channel(0.4f), channel(0.6f), channel(0.8f)};
  if (in(12, 4, 4, 4)) {
    // The 4x4 region shows a 2x2 texture with nearest sampling, so each texel covers 2x2 pixels.
    // Pixel (14, 5) gives tx = 1 and ty = 0, the green texel, and the vertex colour halves its
    // green to 128.
    const int tx = (x - 12) / 2, ty = (y - 4) / 2;
    const Px texel[2][2]  = {{Px{255, 0, 0, 255}, Px{0, 255, 0, 255}},
                             {Px{0, 0, 255, 255}, Px{255, 255, 255, 128}}};
    const float colour[4] = {1, 0.5f, 1, 1};
    Px r;
    for (int c = 0; c < 4; ++c) r[c] = channel(float(texel[ty][tx][c]) / 255.f * colour[c]);
    return r;
  }
  return dst;
}

TEST(GpuEndToEnd, ClearDrawBlendAddOverwriteAndTexture) {
  const Frames plain = drawFrames(0);
  ASSERT_EQ(plain.pixels.w(), uint32_t(W));
  ASSERT_EQ(plain.pixels.h(), uint32_t(H));
  ASSERT_EQ(plain.pixels.format(), TextureFormat::RGBA8);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Px got = pixelAt(plain.pixels, x, y), want = expected(x, y);
      // Opaque draws and the clear are exact; blending may round either way.
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << x << "," << y << " channel " << c;
    }
  EXPECT_EQ(plain.repeatedCreations, 0) << "a repeated frame makes no new object";

  using M = Detail::CapabilityMask;
  // Each mask gets an environment of its own, and its frame must come out the same.
  for (uint32_t mask : {uint32_t(M::DynRendering), uint32_t(M::Sync2), uint32_t(M::Props2)}) {
    const Frames other = drawFrames(mask);
    ASSERT_EQ(other.pixels.dataSize(), plain.pixels.dataSize());
    // No tolerance here, unlike in the comparison with the computed values.
    EXPECT_EQ(std::memcmp(other.pixels.data(), plain.pixels.data(), plain.pixels.dataSize()), 0)
        << "mask " << mask;
    EXPECT_EQ(other.repeatedCreations, 0) << "mask " << mask;
  }
}

}  // namespace
