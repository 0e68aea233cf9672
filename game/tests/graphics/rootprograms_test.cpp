/*
 * Runs the small shader programs on the shared device and compares their output with the same
 * result worked out on the CPU. Each test uploads its input, records one draw or dispatch through
 * the fixture's run(), which waits for the device, and then reads the target back. Inputs are
 * chosen so that a misplaced element shows by its value, and targets of the buffer tests start
 * with a filler that tells untouched words from written ones.
 */
#include "../shell/morrakfixture.h"

#include "graphics/shaders.h"
#include "morrak_shader.h"
#include "test_shader.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/formats/pixmap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The small root programs run on the shared device against what they should compute.
class RootPrograms : public morrakfixture::MorrakFixture {
 protected:
  // The tests take their pipelines from Shaders::inst(), so the set is built here, after the base
  // fixture and make() and before anything is recorded.
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    shaders = std::make_unique<Shaders>();
  }
  // The device has to be idle before the pipelines are released, since work still running could be
  // using them. They go before the base fixture is torn down.
  void TearDown() override {
    dev->waitIdle();
    shaders.reset();
    MorrakFixture::TearDown();
  }

  // The count is in 32-bit words, four bytes each, and the buffer must hold at least that many.
  std::vector<uint32_t> read(const Vantor::StorageBuffer& b, size_t words) {
    std::vector<uint32_t> out(words);
    dev->readBytes(b, out.data(), words * 4);
    return out;
  }

  // Records with the given callable, submits and blocks until the device is done. The wait lets a
  // test read results straight after and drop its local buffers and images at the end of its
  // scope.
  template <class F>
  void run(F&& record) {
    Vantor::CommandBuffer cmd = dev->commandBuffer();
    {
      // The encoder lives in a scope of its own: its end closes the recording, which must happen
      // before the command buffer is submitted.
      auto enc = cmd.startEncoding(*dev);
      record(enc);
    }
    dev->submit(cmd).wait();
  }

  std::unique_ptr<Shaders> shaders;
};

// Consecutive values from a chosen start, so a word's value gives away the index it was copied
// from.
std::vector<uint32_t> counting(size_t n, uint32_t from) {
  std::vector<uint32_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + uint32_t(i);
  return v;
}

}  // namespace

TEST_F(RootPrograms, BufferCopyStopsAtTheDestinationsEnd) {
  // 100 words into 70: the groups cover 128 invocations, the copy writes exactly 70.
  const std::vector<uint32_t> src = counting(100, 1000);
  Vantor::StorageBuffer s   = dev->ssbo(src.data(), src.size() * 4);
  // The filler 7 lies outside the copied values 1000 to 1069, so a word the program missed cannot
  // pass for a copied one.
  const std::vector<uint32_t> init(70, 7);
  Vantor::StorageBuffer d = dev->ssbo(init.data(), init.size() * 4);
  run([&](auto& enc) {
    enc.setBinding(0, d);
    enc.setBinding(1, s);
    enc.setPipeline(Shaders::inst().copyBuf);
    // Takes a number of threads, not of groups. The 100 source words need two groups of 64, so the
    // program itself has to drop the invocations from 70 on.
    enc.dispatchThreads(100, 1, 1);
  });
  EXPECT_EQ(read(d, 70), counting(70, 1000));
}

TEST_F(RootPrograms, PatchCopiesTheListedRangesAndStopsAtTheBuffersEnds) {
  // Three ranges: (dst 0, src 10, 4 words), (dst 20, src 14, 40 words), and one running past the
  // destination (dst 60, src 54, 10 words) that must stop at word 63.
  std::vector<uint32_t> src = {0, 10, 4, 20, 14, 40, 60, 54, 10, 0};
  // The table takes nine words and one of padding, so the data starts at word 10, the first source
  // offset in the table. Each data word holds 5000 plus its own index: word 54 is 5054.
  for (uint32_t i = 10; i < 80; ++i) src.push_back(5000 + i);
  Vantor::StorageBuffer s = dev->ssbo(src.data(), src.size() * 4);
  const std::vector<uint32_t> init(64, 1);
  Vantor::StorageBuffer d = dev->ssbo(init.data(), init.size() * 4);
  run([&](auto& enc) {
    enc.setBinding(0, d);
    enc.setBinding(1, s);
    enc.setPipeline(Shaders::inst().patch);
    // One work group for each range in the table.
    enc.dispatch(3, 1, 1);
  });
  // Starting from the filler also checks the gap: words 4 to 19 belong to no range and must still
  // be 1. The last range asks for words 60 to 69 of a 64-word buffer, so four of its ten words
  // arrive.
  std::vector<uint32_t> want = init;
  for (uint32_t i = 0; i < 4; ++i) want[i] = src[10 + i];
  for (uint32_t i = 0; i < 40; ++i) want[20 + i] = src[14 + i];
  for (uint32_t i = 0; i < 4; ++i) want[60 + i] = src[54 + i];
  EXPECT_EQ(read(d, 64), want);
}

TEST_F(RootPrograms, ImageCopyRepeatsTheSourceOverALargerDestination) {
  // A 3 x 2 source of distinct texels onto a 7 x 5 destination: texel (x, y) = source (x % 3, y % 2).
  Vantor::Pixmap pm(3, 2, Vantor::TextureFormat::RGBA8);
  auto* px = static_cast<uint8_t*>(pm.data());
  // Each channel has its own base, so swapped channels show as well as swapped texels. Alpha is
  // the same everywhere and is not compared.
  for (uint32_t i = 0; i < 6; ++i) {
    px[i * 4 + 0] = uint8_t(10 + i);
    px[i * 4 + 1] = uint8_t(100 + i);
    px[i * 4 + 2] = uint8_t(200 + i);
    px[i * 4 + 3] = 255;
  }
  const Vantor::Texture2d src = dev->texture(pm, false);
  Vantor::StorageImage dst    = dev->image2d(Vantor::TextureFormat::RGBA8, 7, 5);
  run([&](auto& enc) {
    enc.setBinding(0, dst, Vantor::Sampler::nearest(), 0);
    enc.setBinding(1, src, Vantor::Sampler::nearest());
    enc.setPipeline(Shaders::inst().copyImg);
    enc.dispatchThreads(7, 5, 1);
  });
  const Vantor::Pixmap out = dev->readPixels(dst);
  const auto* o            = static_cast<const uint8_t*>(out.data());
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 7; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // The source index after wrapping both coordinates. Texel (4, 3) reads source (1, 1), index
      // 1 x 3 + 1 = 4, and so expects 14, 104 and 204.
      const uint32_t s = (y % 2) * 3 + x % 3;
      const uint8_t* t = o + (y * 7 + x) * 4;
      EXPECT_EQ(t[0], 10 + s);
      EXPECT_EQ(t[1], 100 + s);
      EXPECT_EQ(t[2], 200 + s);
    }
}

TEST_F(RootPrograms, StashCopiesColourAndDepthTexelForTexel) {
  const uint32_t w = 5, h = 3;
  Vantor::Pixmap colour(w, h, Vantor::TextureFormat::RGBA8);
  Vantor::Pixmap depth(w, h, Vantor::TextureFormat::R32F);
  auto* c = static_cast<uint8_t*>(colour.data());
  auto* d = static_cast<float*>(depth.data());
  // With 15 texels none of the byte values wraps: the largest product is 14 x 13 = 182. The depths
  // run from 0.5 to 0.64, all different.
  for (uint32_t i = 0; i < w * h; ++i) {
    c[i * 4 + 0] = uint8_t(i * 13);
    c[i * 4 + 1] = uint8_t(255 - i * 7);
    c[i * 4 + 2] = uint8_t(i);
    c[i * 4 + 3] = uint8_t(100 + i);
    d[i]         = 0.01f * float(i) + 0.5f;
  }
  const Vantor::Texture2d srcColour = dev->texture(colour, false);
  const Vantor::Texture2d srcDepth  = dev->texture(depth, false);
  Vantor::Attachment outColour      = dev->attachment(Vantor::TextureFormat::RGBA8, w, h);
  Vantor::Attachment outDepth       = dev->attachment(Vantor::TextureFormat::R32F, w, h);
  run([&](auto& enc) {
    // The order of the attachments is the order of the shader's outputs: colour, then depth, which
    // goes into an ordinary float target. The old content is discarded, so the draw has to write
    // all texels.
    enc.setFramebuffer({{outColour, Vantor::Discard, Vantor::Preserve}, {outDepth, Vantor::Discard, Vantor::Preserve}});
    enc.setBinding(0, srcColour, Vantor::Sampler::nearest());
    enc.setBinding(1, srcDepth, Vantor::Sampler::nearest());
    enc.setPipeline(Shaders::inst().stash);
    // No vertex buffer is bound; the vertex shader has to derive the three corners from the vertex
    // index.
    enc.draw(nullptr, 0, 3);
  });
  const Vantor::Pixmap gotColour = dev->readPixels(textureCast(outColour));
  const Vantor::Pixmap gotDepth  = dev->readPixels(textureCast(outDepth));
  // Compared byte for byte without a tolerance, since a copy must not filter, convert or round.
  EXPECT_EQ(std::memcmp(gotColour.data(), colour.data(), w * h * 4), 0);
  EXPECT_EQ(std::memcmp(gotDepth.data(), depth.data(), w * h * 4), 0);
}

TEST_F(RootPrograms, TriangleWithUvCoversTheTargetWithItsCoordinates) {
  const uint32_t w = 4, h = 2;
  const Vantor::Shader vs = dev->shader(MorrakShader::triangle_uv_vert_sprv.data, MorrakShader::triangle_uv_vert_sprv.len);
  const Vantor::Shader fs = dev->shader(TestShader::uv_out_frag_sprv.data, TestShader::uv_out_frag_sprv.len);
  Vantor::RenderState st;
  // With back faces culled, the triangle must also be wound the right way round, or nothing is
  // drawn at all.
  st.setCullFaceMode(Vantor::RenderState::CullMode::Back);
  const Vantor::RenderPipeline p = dev->pipeline(Vantor::Topology::Triangles, st, vs, fs);
  Vantor::Attachment out         = dev->attachment(Vantor::TextureFormat::RGBA32F, w, h);
  run([&](auto& enc) {
    // The clear value is one the shader cannot produce for a covered texel, so a hole shows as an
    // alpha of -1.
    enc.setFramebuffer({{out, Vantor::Vec4(-1, -1, -1, -1), Vantor::Preserve}});
    enc.setPipeline(p);
    enc.draw(nullptr, 0, 3);
  });
  const Vantor::Pixmap got = dev->readPixels(textureCast(out));
  const auto* px           = static_cast<const float*>(got.data());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const float* t = px + (y * w + x) * 4;
      // Coordinates are taken at texel centres and grow to the right and downwards: texel (1, 0)
      // of the 4 x 2 target expects (1.5 / 4, 0.5 / 2) = (0.375, 0.25).
      EXPECT_NEAR(t[0], (float(x) + 0.5f) / float(w), 1e-5f);
      EXPECT_NEAR(t[1], (float(y) + 0.5f) / float(h), 1e-5f);
      EXPECT_EQ(t[3], 1.f) << "every texel is covered";
    }
}

TEST_F(RootPrograms, VideoConversionFollowsTheYuvFormulaOverPaddedPlanes) {
  // A 6 x 4 picture: luma rows of 8 bytes (2 of padding), chroma 3 x 2 in rows of 4 bytes. The
  // values run over the clamped ends of every channel.
  const uint32_t w = 6, h = 4, strideY = 8, strideC = 4;
  // The planes are filled with 0xEE first, so the padding at the end of each row keeps that value.
  // A program that takes the width for the stride would read it and miss the expected colours.
  std::vector<uint8_t> py(strideY * h, 0xEE), pu(strideC * 2, 0xEE), pv(strideC * 2, 0xEE);
  // The remainder binds before the addition, so luma spans 10 to 255. Texel 1 gets 10 + 37 = 47;
  // texel 7 gets 10 + 259 % 246 = 23.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) py[y * strideY + x] = uint8_t(std::min<uint32_t>(255, 10 + 37 * (y * w + x) % 246));
  // Pairs of U and V by row and column. The pair 128, 128 is neutral and gives grey; the pairs
  // with 0 and 255 push channels past both ends of the byte range.
  const uint8_t chroma[2][3][2] = {{{128, 128}, {0, 255}, {255, 0}}, {{60, 200}, {200, 60}, {16, 16}}};
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      pu[y * strideC + x] = chroma[y][x][0];
      pv[y * strideC + x] = chroma[y][x][1];
    }
  Vantor::StorageBuffer by = dev->ssbo(py.data(), py.size());
  Vantor::StorageBuffer bu = dev->ssbo(pu.data(), pu.size());
  Vantor::StorageBuffer bv = dev->ssbo(pv.data(), pv.size());
  Vantor::Attachment out   = dev->attachment(Vantor::TextureFormat::RGBA8, w, h);
  run([&](auto& enc) {
    enc.setFramebuffer({{out, Vantor::Discard, Vantor::Preserve}});
    enc.setBinding(0, by);
    enc.setBinding(1, bu);
    enc.setBinding(2, bv);
    // Row lengths in bytes, in the order of the three bindings: luma, U, V.
    const uint32_t strides[3] = {strideY, strideC, strideC};
    enc.setPushData(strides, sizeof(strides));
    enc.setPipeline(Shaders::inst().bink);
    enc.draw(nullptr, 0, 3);
  });
  const Vantor::Pixmap got = dev->readPixels(textureCast(out));
  const auto* px           = static_cast<const uint8_t*>(got.data());
  // Clamps before rounding, as the render target does. Luma 10 gives 1.164 x -6, about -7, and is
  // expected as 0; luma 47 with neutral chroma gives 36.
  auto channel             = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const double Y = py[y * strideY + x] - 16.0;
      // One chroma sample serves a block of 2 x 2 texels: texel (5, 3) reads column 2 of row 1,
      // byte 1 x 4 + 2 = 6.
      const double U = pu[(y / 2) * strideC + x / 2] - 128.0;
      const double V = pv[(y / 2) * strideC + x / 2] - 128.0;
      const uint8_t* t = px + (y * w + x) * 4;
      // One step of tolerance covers the difference between the shader's float arithmetic and the
      // doubles used here.
      EXPECT_NEAR(t[0], channel(1.164 * Y + 1.596 * V), 1);
      EXPECT_NEAR(t[1], channel(1.164 * Y - 0.813 * V - 0.391 * U), 1);
      EXPECT_NEAR(t[2], channel(1.164 * Y + 2.018 * U), 1);
      EXPECT_EQ(t[3], 255);
    }
}
