// The demo installation end to end, as the CI run makes it: the writer program writes the folder,
// then the real program flies the demo's benchmark camera path on it and ends by itself. Reported:
// the writer's time, the program's start-up until its window is up (the constructor that shows it
// then draws the first frame), the average and slowest-percent frame rates from its log, the wall
// time and the peak resident memory of the run. One iteration; needs a display and a Vulkan
// driver: run it through tools/with-display. The path takes at least forty frames, which software
// rendering on a busy machine may draw at one a second; for the smoke run (BRISVELDAN_BENCH_SMOKE)
// the window is closed a second after it is up, as a player would close it, and only the writer,
// the start-up and the memory are reported.
#include "utils/installdetect.h"

#include <game_kit/childprocess.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch folder of this process, gone when the run is done.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : dir(fs::temp_directory_path() / ("bench-demo-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  ScratchFolder(const ScratchFolder&)            = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return dir; }

 private:
  fs::path dir;
};

struct FrameRates {
  double low1    = 0;
  double average = 0;
};

// The report line the benchmark run writes to its log once its path ends.
std::optional<FrameRates> frameRates(const std::string& log) {
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    FrameRates r;
    if (std::sscanf(line.c_str(), "Benchmark: low 1%% = %lf fps = %lf", &r.low1, &r.average) == 2) return r;
  }
  return std::nullopt;
}

// The largest resident set of the children waited for so far, in KiB: the run's program, which
// outgrows the writer and this process's forked copy by far.
long childrenPeakKb() {
  rusage use{};
  return getrusage(RUSAGE_CHILDREN, &use) == 0 ? use.ru_maxrss : 0;
}

void BM_DemoRun(benchmark::State& state) {
  if (!std::getenv("VK_DRIVER_FILES") && !std::getenv("VK_ICD_FILENAMES")) {
    state.SkipWithError("needs a Vulkan driver: run under tools/with-display");
    return;
  }
  for (auto _ : state) {
    ScratchFolder demo("installation"), cwd("cwd"), home("home");
    const game_kit::ChildResult writer =
        game_kit::runProgram(BRISVELDAN_DEMO_WRITER, {demo.path().string()}, cwd.path(), {});
    if (writer.exitCode != 0) {
      state.SkipWithError(("the demo writer failed: " + writer.err).c_str());
      return;
    }
    const std::vector<game_kit::EnvChange> env = {
        {"HOME", home.path().string()},
        {"WINEPREFIX", std::nullopt},
        {InstallDetect::kRootVariable, std::nullopt},
        // No sound card on a benchmark machine either: OpenAL Soft's null output stands in.
        {"ALSOFT_DRIVERS", "null"},
    };
    const bool smoke                = std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr;
    const game_kit::ChildResult run = game_kit::runWindowProgram(
        BRISVELDAN_PROGRAM, {"-g", demo.path().string() + "/", "-window", "-nomenu", "-benchmark", "ci"},
        cwd.path(), env, "Morrak II", std::chrono::seconds(300),
        smoke ? std::chrono::milliseconds(1000) : game_kit::kNeverClose);
    const std::string log                 = game_kit::readFile(cwd.path() / "log.txt").value_or("");
    const std::optional<FrameRates> rates = frameRates(log);
    if (run.exitCode != 0 || run.windowSeconds == 0 || (!rates && !smoke)) {
      state.SkipWithError(("the program's run failed: exit " + std::to_string(run.exitCode) + ", signal " +
                           std::to_string(run.signal) + "\n" + log + run.err.substr(0, 2000))
                              .c_str());
      return;
    }
    state.counters["writer_s"]  = writer.wallSeconds;
    state.counters["startup_s"] = run.windowSeconds;
    state.counters["run_s"]     = run.wallSeconds;
    if (rates) {
      state.counters["fps_average"] = rates->average;
      state.counters["fps_low1"]    = rates->low1;
    }
    state.counters["peak_rss_mib"] = double(childrenPeakKb()) / 1024.0;
  }
}
BENCHMARK(BM_DemoRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
