#include "countingnew.h"

#include <Vantor/graphics/device.h>
#include <vantor_kit/fakebackend.h>

#include <gtest/gtest.h>

using namespace Vantor;

namespace {

// Counts draws and pipeline changes without keeping anything, so only the front end's own
// allocations are seen.
struct QuietCommandBuffer : vantor_kit::RecordingCommandBuffer {
  void setPipeline(AbstractGraphicsApi::Pipeline&) override { ++pipelines; }
  void draw(const AbstractGraphicsApi::Buffer*, size_t, size_t, size_t, size_t, size_t) override { ++draws; }
  void drawIndexed(const AbstractGraphicsApi::Buffer*, size_t, size_t, const AbstractGraphicsApi::Buffer&,
                   Detail::IndexClass, size_t, size_t, size_t, size_t) override {
    ++draws;
  }
  int pipelines = 0;
  int draws     = 0;
};

struct QuietBackend : vantor_kit::FakeBackend {
  CommandBuffer* createCommandBuffer(Device*) override { return last = new QuietCommandBuffer(); }
  QuietCommandBuffer* last = nullptr;
};

TEST(EncoderAllocations, RecordingAFrameOfDrawsAllocatesNothing) {
  QuietBackend api;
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
      enc.setPipeline(i % 2 == 0 ? set.brush : set.brushB);
      enc.setBinding(0, tex, Sampler::nearest());
      enc.setBinding(1, ssbo, 0);
      enc.setPushData(&i, sizeof(i));
      enc.draw(vbo, 0, 3);
      enc.draw(vbo, ibo, 0, 3);
    }
    enc.setFramebuffer({});
  };
  frame();
  const size_t before = allocationCount();
  frame();
  EXPECT_EQ(allocationCount(), before);
  EXPECT_EQ(api.last->draws, 400);
  EXPECT_EQ(api.last->pipelines, 200);
}

}  // namespace
