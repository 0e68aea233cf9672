// The light group's per-frame upload with 1,000 lights of which 17 in a row changed: the CPU time
// of building the runs alone, and of recording the whole upload (runs, patch buffer, dispatch of
// "patch.comp") on the Vulkan device (lavapipe here), with the runs and bytes it sends. Run it
// through tools/with-display.
#include "benchgpugame.h"
#include "graphics/lightgroup.h"
#include "graphics/shaders.h"

#include <Vantor/graphics/device.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

BenchGpuGame& setup() {
  return BenchGpuGame::shared();
}

skarda::LightPreset lamp() {
  skarda::LightPreset p;
  p.preset = "LAMP";
  p.range  = 500;
  p.color  = {255, 200, 100, 255};
  return p;
}

void dirty17(std::vector<LightGroup::Light>& lights, int64_t frame) {
  for (size_t i = 400; i < 417; ++i) lights[i].setPosition(float(frame), float(i), 0);
}

void BM_LightGroupBuildRuns(benchmark::State& state) {
  LightGroup group(std::vector<skarda::LightPreset>{});
  std::vector<LightGroup::Light> lights;
  for (int i = 0; i < 1000; ++i) lights.push_back(group.add(lamp()));
  group.resetDurty();
  std::vector<LightGroup::Path> runs;
  std::vector<LightGroup::LightSsbo> data;
  int64_t frame = 0;
  size_t n      = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dirty17(lights, ++frame);
    state.ResumeTiming();
    n = group.buildPatch(runs, data);
    benchmark::DoNotOptimize(runs.data());
  }
  state.counters["runs"]  = double(n);
  state.counters["bytes"] = double(runs.size() * sizeof(LightGroup::Path) + data.size() * sizeof(LightGroup::LightSsbo));
  state.SetLabel("1000 lights, 17 dirty: runs built on the CPU");
}
BENCHMARK(BM_LightGroupBuildRuns)->Unit(benchmark::kMicrosecond);

void BM_LightGroupUpload(benchmark::State& state) {
  setup();
  Shaders shaders;
  Shaders::inst();
  Vantor::Device& dev = BenchGpuGame::device();
  {
    LightGroup group(std::vector<skarda::LightPreset>{});
    std::vector<LightGroup::Light> lights;
    for (int i = 0; i < 1000; ++i) lights.push_back(group.add(lamp()));
    group.updateLights();
    Vantor::CommandBuffer cmd[2] = {dev.commandBuffer(), dev.commandBuffer()};
    uint8_t fId   = 0;
    int64_t frame = 0;
    for (auto _ : state) {
      state.PauseTiming();
      dirty17(lights, ++frame);
      state.ResumeTiming();
      {
        auto enc = cmd[fId].startEncoding(dev);
        group.prepareGlobals(enc, fId);
      }
      state.PauseTiming();
      dev.submit(cmd[fId]).wait();
      state.ResumeTiming();
      fId ^= 1;
    }
    state.counters["bytes"] = double(group.patchBuffer(0).byteSize());
    dev.waitIdle();
  }
  state.SetLabel("1000 lights, 17 dirty: prepareGlobals recorded, CPU");
}
BENCHMARK(BM_LightGroupUpload)->Unit(benchmark::kMicrosecond);

}  // namespace
