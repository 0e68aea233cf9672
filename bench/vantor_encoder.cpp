// Recording through the public encoder: 10,000 draws with pipeline, texture and buffer binding
// changes, over a backend that only counts, so the figure is the front end's own cost per draw.
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <countingnew.h>

#include <benchmark/benchmark.h>

namespace {

using namespace Vantor;

// Each iteration records one frame into the same command buffer and submits nothing, so no
// execution or waiting enters the figure. There is no warm-up recording, so allocations made by
// the first pass count in the average too.
void BM_EncoderDrawsFrontEndOnly(benchmark::State& state) {
  vantor_kit::QuietBackend api;
  Device dev(api);
  struct Vertex {
    float v[9];
  };
  const Vertex verts[3]   = {};
  const uint16_t index[3] = {0, 1, 2};
  auto target             = dev.attachment(TextureFormat::RGBA8, 64, 64);
  auto texA               = dev.texture(Pixmap(4, 4, TextureFormat::RGBA8), false);
  auto texB               = dev.texture(Pixmap(4, 4, TextureFormat::RGBA8), false);
  auto vbo                = dev.vbo(verts, 3);
  auto ibo                = dev.ibo(index, 3);
  auto ssbo               = dev.ssbo(Uninitialized, 256);
  auto cmd                = dev.commandBuffer();
  const auto& set         = dev.builtin().texture2d();
  constexpr int draws     = 10000;

  size_t allocs = 0;
  for (auto _ : state) {
    const size_t before = allocationCount();
    {
      // The inner scope ends the encoder before the count is read again, so its destructor belongs
      // to the frame's time and allocations.
      auto enc = cmd.startEncoding(dev);
      enc.setFramebuffer({{target, Vec4(0, 0, 0, 1), Preserve}});
      for (int i = 0; i < draws; ++i) {
        // The choices run at different periods: the pipeline changes every second draw, texA comes
        // every third, and indexed draws alternate with plain ones. The mix repeats after 12
        // draws; draw 5 takes brush, texB and the index buffer.
        enc.setPipeline(i % 4 < 2 ? set.brush : set.brushB);
        enc.setBinding(0, i % 3 == 0 ? texA : texB, Sampler::nearest());
        enc.setBinding(1, ssbo, 0);
        if (i % 2 == 0)
          enc.draw(vbo, 0, 3);
        else
          enc.draw(vbo, ibo, 0, 3);
      }
    }
    allocs += allocationCount() - before;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * draws);
  state.counters["allocs/frame"] = benchmark::Counter(double(allocs) / double(state.iterations()));
  // kIsRate with kInvert turns draws per second into seconds per draw.
  state.counters["time/draw"]      = benchmark::Counter(double(draws) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EncoderDrawsFrontEndOnly)->Unit(benchmark::kMillisecond);

}  // namespace
