// CPU cost of recording draws on the Vulkan backend (lavapipe in CI): 10,000 draws in one pass,
// with the uniform buffer and the push data changed at every draw or with nothing changed.
#include <vantor_kit/recordingshaders.h>

#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vtexture.h>
#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/graphics/renderstate.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;
using vantor_kit::RecordingShaders;

// Draws per recorded pass; it also divides the totals, so the counters are per draw.
constexpr int kDraws = 10000;

// Argument 1 rebinds the uniform buffer and sets the push data before every draw; argument 0
// repeats the bare draw, so the gap between the two is the cost of changed state.
void BM_Record10000Draws(benchmark::State& state) {
  const bool changeBindings = state.range(0) != 0;
  std::unique_ptr<VulkanApi> api;
  std::unique_ptr<VDevice> dev;
  try {
    api = std::make_unique<VulkanApi>();
    dev.reset(static_cast<VDevice*>(api->createDevice("")));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  {
    auto sh = [&](vantor_kit::SpirvProgram p) { return api->createShader(dev.get(), p.words, p.bytes); };
    Api::PShader vs;
    try {
      vs = sh(RecordingShaders::tintVert());
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    auto fs                     = sh(RecordingShaders::countFrag());
    const Api::Shader* stages[] = {vs.get(), fs.get()};
    RenderState st;
    st.setCullFaceMode(RenderState::CullMode::NoCull);
    auto pipeline = api->createPipeline(dev.get(), st, Topology::Triangles, stages, 2);

    const float one[4] = {1, 1, 1, 1};
    // Two buffers with equal contents: alternating them changes the binding but not the data.
    VBuffer ubo[2]     = {dev->allocator.alloc(one, 16, MemUsage::UniformBuffer, BufferHeap::Upload),
                          dev->allocator.alloc(one, 16, MemUsage::UniformBuffer, BufferHeap::Upload)};
    VBuffer hits =
        dev->allocator.alloc(nullptr, 4, MemUsage::StorageBuffer | MemUsage::Transfer, BufferHeap::Device);
    const float tri[6] = {-1, -1, 1, -1, -1, 1};
    VBuffer vbo        = dev->allocator.alloc(tri, sizeof(tri), MemUsage::VertexBuffer, BufferHeap::Upload);
    VTexture rt        = dev->allocator.alloc(64, 64, 0, 1, TextureFormat::RGBA8, false);

    // The reset flag lets this one command buffer be begun again in every iteration.
    VCommandBuffer cmd(*dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    cmd.begin();
    cmd.bless(rt, ResourceLayout::Default);
    cmd.end();
    // Waiting here matters because a command buffer may not be begun again while its submission is
    // still pending.
    dev->submit(cmd)->wait();

    FrameBufferDesc fbo;
    fbo.frm[0]          = TextureFormat::RGBA8;
    fbo.att[0]          = &rt;
    fbo.desc[0].load    = AccessOp::Clear;
    fbo.desc[0].store   = AccessOp::Preserve;
    const float tint[4] = {0, 1, 0, 1};
    for (auto _ : state) {
      // Recorded, never submitted: only the CPU side is measured, and the pool can be reset at once.
      cmd.begin();
      cmd.beginRendering(fbo, 1, 64, 64);
      cmd.setPipeline(*pipeline);
      // Bound once per pass, since the unchanged case sets no bindings inside the draw loop.
      cmd.setBinding(0, &ubo[0], 0);
      cmd.setBinding(1, &hits, 0);
      for (int i = 0; i < kDraws; ++i) {
        if (changeBindings) {
          // i % 2 gives 0, 1, 0, 1, so from the second draw on each one binds a different buffer
          // from the draw before.
          cmd.setBinding(0, &ubo[i % 2], 0);
          cmd.setPushData(tint, sizeof(tint));
        }
        // Stride 8 is two floats per vertex, and the six floats of tri make the 3 vertices.
        cmd.draw(&vbo, 8, 0, 3, 0, 1);
      }
      cmd.endRendering();
      cmd.end();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    // The inverted rate is seconds divided by millions of draws, which is microseconds per draw.
    // One pass in 5 ms gives 0.005 / (10000 * 1e-6) = 0.5.
    state.counters["us_per_draw"] =
        benchmark::Counter(double(state.iterations()) * kDraws * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    dev->waitIdle();
  }
}
BENCHMARK(BM_Record10000Draws)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
