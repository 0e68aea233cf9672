// The scene renderer's core on the Vulkan device (lavapipe here): milliseconds from constructing
// the pipeline library to `Shaders::inst()` returning (start-up compilation), the CPU time of
// recording the renderer's frame of an empty world at 640 x 360, and that of one frame's
// scene-globals upload (`commitUbo` + recording `prepareGlobals`). Next to them, as the baseline,
// the engine's bare frame of the same size: one 640 x 360 clear recorded and submitted. Run it
// through tools/with-display.
#include "benchgpugame.h"
#include "camera.h"
#include "game/gamesession.h"
#include "graphics/renderer.h"
#include "graphics/sceneglobals.h"
#include "graphics/shaders.h"
#include "world/world.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/system/systemapi.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

BenchGpuGame& setup() {
  return BenchGpuGame::shared();
}

void BM_ShadersStartup(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    Shaders shaders;
    benchmark::DoNotOptimize(&Shaders::inst());
    state.PauseTiming();
    BenchGpuGame::device().waitIdle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShadersStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneGlobalsUpload(benchmark::State& state) {
  setup();
  Shaders shaders;
  Shaders::inst();
  SceneGlobals sg;
  Vantor::Device& dev = BenchGpuGame::device();
  Vantor::CommandBuffer cmd[2] = {dev.commandBuffer(), dev.commandBuffer()};
  uint8_t fId = 0;
  for (auto _ : state) {
    sg.setTime(uint64_t(state.iterations()) * 16);
    sg.commitUbo(fId);
    {
      auto enc = cmd[fId].startEncoding(dev);
      sg.prepareGlobals(enc, fId);
    }
    state.PauseTiming();
    dev.submit(cmd[fId]).wait();
    state.ResumeTiming();
    fId ^= 1;
  }
  state.SetLabel("commitUbo + prepareGlobals, CPU");
}
BENCHMARK(BM_SceneGlobalsUpload)->Unit(benchmark::kMicrosecond);

void BM_RendererEmptyWorldFrame(benchmark::State& state) {
  BenchGpuGame& s = setup();
  Vantor::Device& dev = BenchGpuGame::device();
  Vantor::SystemApi::Window* win = Vantor::SystemApi::createWindow(nullptr, 640, 360);
  {
    Vantor::Swapchain sw(dev, win);
    Renderer renderer(sw);
    auto session = std::make_unique<GameSession>();
    session->setWorld(std::make_unique<World>("BENCH.ZEN"));
    session->setCamera(std::make_unique<Camera>());
    s.game->setGame(std::move(session));
    renderer.onWorldChanged();
    Vantor::Attachment result    = dev.attachment(Vantor::TextureFormat::RGBA8, 640, 360);
    Vantor::CommandBuffer cmd[2] = {dev.commandBuffer(), dev.commandBuffer()};
    uint8_t fId = 0;
    for (auto _ : state) {
      {
        auto enc = cmd[fId].startEncoding(dev);
        renderer.draw(result, enc, fId);
      }
      state.PauseTiming();
      dev.submit(cmd[fId]).wait();
      state.ResumeTiming();
      fId ^= 1;
    }
    s.game->setGame(nullptr);
    dev.waitIdle();
  }
  Vantor::SystemApi::destroyWindow(win);
  state.SetLabel("Renderer::draw of an empty world, 640 x 360, CPU recording");
}
BENCHMARK(BM_RendererEmptyWorldFrame)->Unit(benchmark::kMicrosecond);

void BM_BareClearFrame(benchmark::State& state) {
  setup();
  Vantor::Device& dev = BenchGpuGame::device();
  Vantor::Attachment target = dev.attachment(Vantor::TextureFormat::RGBA8, 640, 360);
  Vantor::CommandBuffer cmd = dev.commandBuffer();
  for (auto _ : state) {
    {
      auto enc = cmd.startEncoding(dev);
      enc.setFramebuffer({{target, Vantor::Vec4(0, 0, 0, 1), Vantor::Preserve}});
    }
    dev.submit(cmd).wait();
  }
  state.SetLabel("baseline: 640 x 360 clear, recorded and submitted");
}
BENCHMARK(BM_BareClearFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
