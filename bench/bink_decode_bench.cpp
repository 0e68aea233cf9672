// Bink decoding on one thread, beside ffmpeg decoding the very same files. Each stream kind runs
// twice: BM_Decode/<kind> is this decoder, BM_Ffmpeg/<kind> the ffmpeg program as a black box.
// Both give ms_per_frame over the frames after the first, in processor time (which other work on
// a shared machine adds less to than to the wall time), from the fastest of several runs: ours
// times those frames alone on the decoding thread; ffmpeg's is the difference between its own
// -benchmark processor time on the whole file and on the file cut to its first frame, over the
// frames between, so starting the program and opening and probing the file count on neither
// side. ffmpeg's row also shows ours_over_ffmpeg, below 1 when this decoder is the faster. Audio
// blocks of the two stereo codecs at 44,100 Hz follow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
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
    {"Mixed640x480", 640, 480, StreamKind::Mixed, false, 160},
    {"Mixed1280x720", 1280, 720, StreamKind::Mixed, false, 60},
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

// Our milliseconds per frame by case, for ffmpeg's row that follows.
std::map<int, double>& oursPerFrame() {
  static std::map<int, double> ms;
  return ms;
}

void decodeStream(benchmark::State& state, int c) {
  const Streams& s  = streams(c);
  const int frames  = streamCases[c].frames;
  double best       = 0;
  int64_t timed     = 0;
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
  // The fastest pass over the file, as for ffmpeg's row.
  const double ms                = 1000 * best;
  oursPerFrame()[c]              = ms;
  state.counters["ms_per_frame"] = ms;
  state.SetItemsProcessed(timed);
}

void ffmpegStream(benchmark::State& state, int c) {
  if (!FfmpegRunner::available()) {
    state.SkipWithError("no ffmpeg program");
    return;
  }
  const Streams& s = streams(c);
  const int frames = streamCases[c].frames;
  FfmpegRunner ffmpeg;
  // The fastest run of each file: other work on the machine only adds to a figure.
  double bestWhole = 0, bestFirst = 0;
  for (auto _ : state) {
    const auto whole = ffmpeg.decodeSeconds(s.whole);
    const auto first = ffmpeg.decodeSeconds(s.first);
    if (!whole || !first) {
      state.SkipWithError(("ffmpeg failed: " + ffmpeg.lastError()).c_str());
      return;
    }
    state.SetIterationTime(std::max(0.0, *whole - *first));
    if (bestWhole == 0 || *whole < bestWhole) bestWhole = *whole;
    if (bestFirst == 0 || *first < bestFirst) bestFirst = *first;
  }
  const double best = std::max(0.0, bestWhole - bestFirst) / (frames - 1);
  state.counters["ms_per_frame"] = 1000 * best;
  const auto ours                = oursPerFrame().find(c);
  if (ours != oursPerFrame().end() && best > 0) state.counters["ours_over_ffmpeg"] = ours->second / (1000 * best);
}

const bool registered = [] {
  for (int c = 0; c < int(std::size(streamCases)); ++c) {
    const std::string name = streamCases[c].name;
    benchmark::RegisterBenchmark(("BM_Decode/" + name).c_str(), decodeStream, c)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(("BM_Ffmpeg/" + name).c_str(), ffmpegStream, c)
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
