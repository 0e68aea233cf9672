// Bink decoding on one thread, beside ffmpeg decoding the very same files. Each stream kind runs
// twice: BM_Decode/<kind> is this decoder alone, BM_VersusFfmpeg/<kind> the ffmpeg program as a
// black box and this decoder taking turns (its time column is ffmpeg's). The figures are
// milliseconds per frame over the frames after the first, in processor time (which other work on
// a shared machine adds less to than to the wall time), from the fastest of several runs: ours
// times those frames alone on the decoding thread; ffmpeg's is the difference between its own
// -benchmark processor time on the whole file and on the file cut to its first frame, over the
// frames between, so starting the program and opening and probing the file count on neither
// side. ours_over_ffmpeg is below 1 when this decoder is the faster. Audio blocks of the two
// stereo codecs at 44,100 Hz follow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>

#include <bench_kit/threadtime.h>
#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/ffmpegrunner.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/samplestreams.h>

namespace {

using namespace BinkKit;

struct StreamCase {
  const char* name;
  uint32_t width;
  uint32_t height;
  StreamKind kind;
  bool alpha;
  int frames;  // enough for ffmpeg's millisecond figures to resolve the difference
};

const StreamCase streamCases[] = {
    {"Intra640x480", 640, 480, StreamKind::IntraHeavy, false, 40},
    {"IntraAlpha640x480", 640, 480, StreamKind::IntraHeavy, true, 30},
    {"Intra1280x720", 1280, 720, StreamKind::IntraHeavy, false, 20},
    {"Mixed640x480", 640, 480, StreamKind::Mixed, false, 300},
    {"Mixed1280x720", 1280, 720, StreamKind::Mixed, false, 120},
    {"SkipMotion640x480", 640, 480, StreamKind::SkipMotion, false, 600},
    {"SkipMotion1280x720", 1280, 720, StreamKind::SkipMotion, false, 240},
};

struct Streams {
  std::vector<uint8_t> whole;
  std::vector<uint8_t> first;  // the same stream cut to its first frame
};

const Streams& streams(int c) {
  static std::map<int, Streams> cache;
  auto& s = cache[c];
  if (s.whole.empty()) {
    const StreamCase& k = streamCases[c];
    StreamOptions o;
    o.width  = k.width;
    o.height = k.height;
    o.kind   = k.kind;
    o.alpha  = k.alpha;
    o.seed   = 42;
    o.frames = k.frames;
    // Scaled blocks only of the sub-types and at the columns ffmpeg takes.
    o.scaledPredicted = false;
    o.scaledAnyColumn = false;
    FileLayout layout = sampleStream(o);
    s.whole           = writeFile(layout);
    layout.frames.resize(1);
    s.first = writeFile(layout);
  }
  return s;
}

// Processor seconds of our decoder for the frames after the first.
double oursSeconds(const Streams& s, int frames) {
  OpenVideo v(s.whole);
  v.video.nextFrame();
  const double t0 = bench_kit::ThreadTime::seconds();
  for (int f = 1; f < frames; ++f) benchmark::DoNotOptimize(&v.video.nextFrame());
  return bench_kit::ThreadTime::seconds() - t0;
}

void decodeStream(benchmark::State& state, int c) {
  const Streams& s = streams(c);
  const int frames = streamCases[c].frames;
  double best      = 0;
  int64_t timed    = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenVideo v(s.whole);
    v.video.nextFrame();
    state.ResumeTiming();
    const double t0 = bench_kit::ThreadTime::seconds();
    for (int f = 1; f < frames; ++f) benchmark::DoNotOptimize(&v.video.nextFrame());
    const double perFrame = (bench_kit::ThreadTime::seconds() - t0) / (frames - 1);
    if (best == 0 || perFrame < best) best = perFrame;
    timed += frames - 1;
  }
  state.counters["ms_per_frame"] = 1000 * best;
  state.SetItemsProcessed(timed);
}

// One iteration runs ffmpeg on both files and our decoder on the whole one, one after the other,
// so that a machine that speeds up or slows down between them weighs on both sides alike.
void versusFfmpeg(benchmark::State& state, int c) {
  if (!FfmpegRunner::available()) {
    state.SkipWithError("no ffmpeg program");
    return;
  }
  const Streams& s = streams(c);
  const int frames = streamCases[c].frames;
  FfmpegRunner ffmpeg;
  // The fastest run of each: other work on the machine only adds to a figure.
  double bestWhole = 0, bestFirst = 0, bestOurs = 0;
  auto keepLeast   = [](double& best, double v) {
    if (best == 0 || v < best) best = v;
  };
  for (auto _ : state) {
    const auto whole = ffmpeg.decodeSeconds(s.whole);
    const double ours = oursSeconds(s, frames);
    const auto first = ffmpeg.decodeSeconds(s.first);
    if (!whole || !first) {
      state.SkipWithError(("ffmpeg failed: " + ffmpeg.lastError()).c_str());
      return;
    }
    state.SetIterationTime(std::max(0.0, *whole - *first));
    keepLeast(bestWhole, *whole);
    keepLeast(bestFirst, *first);
    keepLeast(bestOurs, ours);
  }
  const double ffmpegMs          = 1000 * std::max(0.0, bestWhole - bestFirst) / (frames - 1);
  const double oursMs            = 1000 * bestOurs / (frames - 1);
  state.counters["ffmpeg_ms_per_frame"] = ffmpegMs;
  state.counters["ours_ms_per_frame"]   = oursMs;
  if (ffmpegMs > 0) state.counters["ours_over_ffmpeg"] = oursMs / ffmpegMs;
}

const bool registered = [] {
  for (int c = 0; c < int(std::size(streamCases)); ++c) {
    const std::string name = streamCases[c].name;
    benchmark::RegisterBenchmark(("BM_Decode/" + name).c_str(), decodeStream, c)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(("BM_VersusFfmpeg/" + name).c_str(), versusFfmpeg, c)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(9);
  }
  return true;
}();

void audioBlocks(benchmark::State& state, uint16_t flags) {
  FileLayout layout;
  layout.tracks = {{44100, flags}};
  OpenVideo v(layout);
  Bink::Video::AudioCtx& ctx = v.video.aud[0];
  std::vector<AudioChannel> chans;
  for (int ch = 0; ch < ctx.channelsCnt; ++ch)
    chans.push_back(randomAudioChannel(ctx.frameLen, ctx.numBands, ch + 1));
  BitWriter block;
  writeAudioBlock(block, ctx.isDct, chans);
  const auto& bytes = block.bytes();
  for (auto _ : state) {
    Bink::Video::BitStream gb(bytes.data(), bytes.size());
    Bink::Video::parseAudioBlock(gb, ctx);
    benchmark::DoNotOptimize(ctx.samples[0].data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_AudioStereoRdft4096(benchmark::State& s) {
  audioBlocks(s, 0x2000);
}
void BM_AudioStereoDct2048(benchmark::State& s) {
  audioBlocks(s, 0x3000);
}
BENCHMARK(BM_AudioStereoRdft4096);
BENCHMARK(BM_AudioStereoDct2048);

}  // namespace
