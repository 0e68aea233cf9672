// The resource manager over synthetic archives: mounting about ten archives of 20,000 files in all
// (with the resident memory the mounted archives take, as they are read whole), bare-name lookups
// over about 100,000 nodes, hit and miss, and a texture cache hit. Needs a Vulkan driver: run it
// through tools/with-display.
#include "commandline.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <skarda_kit/vdf_builder.h>
#include <vantor_kit/gpuenvironment.h>

#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <bench_kit/processmemory.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The manager holds the audio output open; a machine without one gets OpenAL's null output.
const bool nullOutput = [] {
  Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
  return true;
}();

// With BRISVELDAN_BENCH_SMOKE set, a tenth of the files stands in.
int scaled(int n) {
  return std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr ? n / 10 : n;
}

using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

// Resident bytes of the process now.
double residentMb() {
  return bench_kit::ProcessMemory::residentMib();
}

// A game folder with `archives` archives of `perArchive` files of 256 bytes each, in two levels of
// folders, plus a small picture under _work.
struct Setup {
  Setup(int archives, int perArchive) {
    const std::string payload(256, 'x');
    for (int a = 0; a < archives; ++a) {
      std::vector<VdfItem> dirs;
      for (int d = 0; d < 20; ++d) {
        std::vector<VdfItem> files;
        for (int f = d; f < perArchive; f += 20) {
          std::string name = "F";
          name.append(std::to_string(a)).append("_").append(std::to_string(f)).append(".DAT");
          files.push_back(VdfItem::file(std::move(name), payload));
        }
        dirs.push_back(VdfItem::dir("DIR" + std::to_string(d), std::move(files)));
      }
      const auto bytes =
          VdfBuilder({VdfItem::dir("_WORK", std::move(dirs))}).timestamp(uint32_t(1000 + a)).build();
      folder.file("Data/a" + std::to_string(a) + ".vdf",
                  std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 32, tga[17] = 0x28;
    tga += std::string("\x10\x20\x30\xff", 4);
    folder.file("_work/Data/PIC.TGA", tga);

    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
  }

  void mount() {
    res = nullptr;
    res = std::make_unique<Resources>(*device());
    Resources::loadVdfs({}, true);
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
};

void mountArchives(benchmark::State& state) {
  Setup s(10, scaled(2000));
  Setup::device();
  double before = residentMb(), after = before;
  for (auto _ : state) {
    state.PauseTiming();
    s.res  = nullptr;
    before = residentMb();
    state.ResumeTiming();
    s.mount();
    after = residentMb();
  }
  state.counters["files"]       = 10 * scaled(2000);
  state.counters["resident_MB"] = after - before;
}
BENCHMARK(mountArchives)->Unit(benchmark::kMillisecond);

Setup& lookups() {
  static const std::unique_ptr<Setup> s = [] {
    auto x = std::make_unique<Setup>(10, scaled(10000));
    x->mount();
    return x;
  }();
  return *s;
}

void hasFileHit(benchmark::State& state) {
  lookups();
  if (!Resources::hasFile("f7_432.dat")) state.SkipWithError("file missing");
  for (auto _ : state) benchmark::DoNotOptimize(Resources::hasFile("f7_432.dat"));
}
BENCHMARK(hasFileHit);

void hasFileMiss(benchmark::State& state) {
  lookups();
  for (auto _ : state) benchmark::DoNotOptimize(Resources::hasFile("ABSENT_FILE.DAT"));
}
BENCHMARK(hasFileMiss);

void getFileBufferHit(benchmark::State& state) {
  lookups();
  for (auto _ : state) benchmark::DoNotOptimize(Resources::getFileBuffer("F3_99.DAT"));
}
BENCHMARK(getFileBufferHit);

void loadTextureCacheHit(benchmark::State& state) {
  lookups();
  if (Resources::loadTexture("PIC.TGA", false) == nullptr) state.SkipWithError("picture missing");
  for (auto _ : state) benchmark::DoNotOptimize(Resources::loadTexture("PIC.TGA", false));
}
BENCHMARK(loadTextureCacheHit);

}  // namespace
