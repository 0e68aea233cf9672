// Video playback: `advance` of a 640 x 480 kit video (every block type, a mono and a stereo
// track) with pacing switched off, on the Vulkan device (lavapipe here): frames per second, the
// bytes the CPU copies per picture pixel into the staging buffer, and the heap allocations per
// frame once the first frame made the staging buffers and the frame image. Next to it, ffmpeg
// decoding the same file to raw RGB as the peer figure. Run it through tools/with-display.
#include "commandline.h"
#include "gamemusic.h"
#include "graphics/shaders.h"
#include "morrak.h"
#include "resources.h"
#include "ui/videowidgetcontext.h"
#include "utils/installdetect.h"

#include <countingnew.h>
#include <game_kit/argv.h>
#include <game_kit/bink/binkfile.h>
#include <game_kit/bink/ffmpegrunner.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/samplestreams.h>
#include <game_kit/gamefolder.h>
#include <skarda/stream.h>
#include <vantor_kit/gpuenvironment.h>

#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const bool nullOutput = [] {
  Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
  return true;
}();

int frameCount() {
  return std::getenv("BRISVELDAN_BENCH_SMOKE") != nullptr ? 6 : 30;
}

const std::vector<uint8_t>& videoFile() {
  static const std::vector<uint8_t> bytes = [] {
    BinkKit::StreamOptions o;
    o.width  = 640;
    o.height = 480;
    o.frames = frameCount();
    o.kind   = BinkKit::StreamKind::Mixed;
    o.audio  = true;
    o.seed   = 7;
    // Block placements ffmpeg refuses, so the peer decodes the very same pictures.
    o.scaledPredicted = false;
    o.scaledAnyColumn = false;
    return BinkKit::writeFile(BinkKit::sampleStream(o));
  }();
  return bytes;
}

// The game object and the pipelines a context needs, over an empty game folder.
struct Setup {
  Setup() {
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd     = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    res     = std::make_unique<Resources>(device());
    game    = std::make_unique<Morrak>();
    music   = std::make_unique<GameMusic>();
    shaders = std::make_unique<Shaders>();
    VideoWidget::Context::setSleeper([](uint32_t) {});
  }

  static Vantor::Device& device() {
    static vantor_kit::GpuEnvironment env(0, false);
    static Vantor::Device dev(env.api());
    return dev;
  }

  std::unique_ptr<VideoWidget::Context> open() const {
    std::vector<std::byte> b(videoFile().size());
    std::memcpy(b.data(), videoFile().data(), b.size());
    return std::make_unique<VideoWidget::Context>(skarda::Read::from(std::move(b)));
  }

  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> game;
  std::unique_ptr<GameMusic> music;
  std::unique_ptr<Shaders> shaders;
};

Setup& setup() {
  static Setup s;
  return s;
}

void advance640x480(benchmark::State& state) {
  Setup& s               = setup();
  Vantor::Device& device = Setup::device();
  auto ctx               = s.open();
  ctx->advance(device, 0);  // makes the staging buffer and the frame image
  uint8_t slot       = 1;
  size_t frames      = 0;
  size_t allocations = 0;
  for (auto _ : state) {
    if (ctx->isFinished()) {
      state.PauseTiming();
      device.waitIdle();
      ctx = s.open();
      ctx->advance(device, 0);
      slot = 1;
      state.ResumeTiming();
    }
    const size_t before = allocationCount();
    ctx->advance(device, slot);
    allocations += allocationCount() - before;
    slot = uint8_t(slot ^ 1);
    ++frames;
  }
  device.waitIdle();
  const Bink::Frame::Plane& y = ctx->video().frames[0].plane(0);
  const Bink::Frame::Plane& u = ctx->video().frames[0].plane(1);
  const auto l = VideoWidget::Context::stagingLayout(device.properties().ssbo.offsetAlign, y.h, y.stride(),
                                                     u.stride(), u.stride());
  const double copied                = double(y.h) * y.stride() + 2.0 * l.chromaRows * u.stride();
  state.counters["fps"]              = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["copy_B_per_px"]    = copied / (double(y.w) * y.h);
  state.counters["allocs_per_frame"] = double(allocations) / double(std::max<size_t>(frames, 1));
}
BENCHMARK(advance640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder alone over the same file, to tell its allocations from those of the conversion and
// the GPU submission.
void decodeOnly640x480(benchmark::State& state) {
  auto video = std::make_unique<BinkKit::OpenVideo>(videoFile());
  video->video.nextFrame();
  size_t allocations = 0, frames = 0;
  for (auto _ : state) {
    if (video->video.currentFrame() >= video->video.frameCount()) {
      state.PauseTiming();
      video = std::make_unique<BinkKit::OpenVideo>(videoFile());
      video->video.nextFrame();
      state.ResumeTiming();
    }
    const size_t before = allocationCount();
    benchmark::DoNotOptimize(&video->video.nextFrame());
    allocations += allocationCount() - before;
    ++frames;
  }
  state.counters["fps"]              = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] = double(allocations) / double(std::max<size_t>(frames, 1));
}
BENCHMARK(decodeOnly640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor the engine and the driver set: one pass that only clears a 640 x 480 image, recorded
// and submitted per frame over two slots, as the conversion does.
void clearPassBaseline(benchmark::State& state) {
  setup();
  Vantor::Device& device = Setup::device();
  Vantor::Attachment img = device.attachment(Vantor::TextureFormat::RGBA8, 640, 480, false);
  Vantor::CommandBuffer cmd[2];
  Vantor::Fence sync[2];
  for (auto& c : cmd) c = device.commandBuffer();
  uint8_t slot       = 0;
  size_t allocations = 0, frames = 0;
  for (auto _ : state) {
    const size_t before = allocationCount();
    sync[slot].wait();
    {
      auto enc = cmd[slot].startEncoding(device);
      enc.setFramebuffer({{img, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}});
    }
    sync[slot] = device.submit(cmd[slot]);
    allocations += allocationCount() - before;
    slot = uint8_t(slot ^ 1);
    ++frames;
  }
  device.waitIdle();
  state.counters["allocs_per_frame"] = double(allocations) / double(std::max<size_t>(frames, 1));
}
BENCHMARK(clearPassBaseline)->Unit(benchmark::kMillisecond);

// The peer: the ffmpeg program turning the same file into raw RGB, whole runs per iteration (wall
// time: the work happens in the child process).
void ffmpegToRgb640x480(benchmark::State& state) {
  if (!BinkKit::FfmpegRunner::available()) {
    state.SkipWithError("the ffmpeg program is not installed");
    return;
  }
  BinkKit::FfmpegRunner ffmpeg;
  size_t frames = 0;
  for (auto _ : state) {
    auto rgb = ffmpeg.decodeRgb(videoFile());
    if (!rgb.has_value()) {
      state.SkipWithError(ffmpeg.lastError().c_str());
      return;
    }
    frames += rgb->size() / (640 * 480 * 3);
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(ffmpegToRgb640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
