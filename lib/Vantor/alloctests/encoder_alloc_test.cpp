/*
 * Records the same frame twice through an encoder on a fake backend and checks that the second
 * recording leaves the allocation count unchanged. The resources are made once, before either
 * frame, so the measured part is the encoder's own work.
 */
#include "countingnew.h"

#include <Vantor/graphics/device.h>
#include <vantor_kit/fakebackend.h>

#include <gtest/gtest.h>

using namespace Vantor;

namespace {

TEST(EncoderAllocations, RecordingAFrameOfDrawsAllocatesNothing) {
  vantor_kit::QuietBackend api;
  Device dev(api);
  struct Vertex {
    float v[9];
  };
  const Vertex verts[3]   = {};
  const uint16_t index[3] = {0, 1, 2};
  auto target             = dev.attachment(TextureFormat::RGBA8, 64, 64);
  auto depth              = dev.zbuffer(TextureFormat::Depth16, 64, 64);
  auto tex                = dev.texture(Pixmap(4, 4, TextureFormat::RGBA8), false);
  auto vbo                = dev.vbo(verts, 3);
  auto ibo                = dev.ibo(index, 3);
  auto ssbo               = dev.ssbo(Uninitialized, 256);
  auto cmd                = dev.commandBuffer();
  const auto& set         = dev.builtin().texture2d();

  auto frame = [&] {
    auto enc = cmd.startEncoding(dev);
    enc.setFramebuffer({{target, Vec4(0, 0, 0, 1), Preserve}}, {depth, 1.f, Discard});
    for (int i = 0; i < 100; ++i) {
      // Alternating the two brushes makes each iteration ask for a different pipeline than the one
      // before.
      enc.setPipeline(i % 2 == 0 ? set.brush : set.brushB);
      enc.setBinding(0, tex, Sampler::nearest());
      enc.setBinding(1, ssbo, 0);
      enc.setPushData(&i, sizeof(i));
      enc.draw(vbo, 0, 3);
      enc.draw(vbo, ibo, 0, 3);
    }
    enc.setFramebuffer({});
  };
  // The first frame is a warm-up: storage that recording keeps for reuse is taken here, before the
  // count is read.
  frame();
  const size_t before = allocationCount();
  frame();
  EXPECT_EQ(allocationCount(), before);
  // The totals span both frames: 2 frames of 100 iterations with 2 draws each give 400, and one
  // setPipeline per iteration gives 200.
  EXPECT_EQ(api.last->draws, 400);
  EXPECT_EQ(api.last->pipelines, 200);
}

}  // namespace
