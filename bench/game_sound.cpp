// Decoding a 4 MiB wave file from the mounted work folder through the resource manager's shared
// read buffer, with the allocations per load (the buffer is reused; the decoded sound owns its
// samples). Needs a Vulkan driver for the manager's device: run it through tools/with-display.
#include "commandline.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <countingnew.h>
#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/gpuenvironment.h>
#include <vantor_kit/soundwavewriter.h>

#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

const bool nullOutput = [] {
  Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
  return true;
}();

struct Setup {
  Setup() {
    // 2 Mi frames of mono 16-bit: 4 MiB of samples.
    const std::vector<int16_t> samples(size_t(2) << 20, 1000);
    const auto wav = VantorKit::pcm16Wave(1, 44100, samples);
    folder.file("_work/sounds/BIG.WAV", std::string(reinterpret_cast<const char*>(wav.data()), wav.size()));
    bytes = wav.size();
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    res = std::make_unique<Resources>(*device());
    Resources::mountWork(folder.host() / "_work");
  }

  static Vantor::Device* device() {
    static vantor_kit::GpuEnvironment env(0, false);
    static Vantor::Device dev(env.api());
    return &dev;
  }

  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  size_t bytes = 0;
};

void loadSoundBuffer4MiB(benchmark::State& state) {
  Setup s;
  if (Resources::loadSoundBuffer("BIG.WAV").isEmpty()) state.SkipWithError("no sound");
  const size_t before = allocationCount();
  for (auto _ : state) benchmark::DoNotOptimize(Resources::loadSoundBuffer("BIG.WAV"));
  state.counters["allocs_per_load"] =
      benchmark::Counter(double(allocationCount() - before), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
}
BENCHMARK(loadSoundBuffer4MiB)->Unit(benchmark::kMillisecond);

}  // namespace
