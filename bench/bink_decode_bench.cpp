// Bink decoding on one thread: 640x480 streams of three kinds, and audio blocks of the two
// stereo codecs at 44,100 Hz. One iteration decodes one frame, so the time column is the time
// per frame and items_per_second the frames per second.
#include <benchmark/benchmark.h>

#include <memory>

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/samplestreams.h>

namespace {

using namespace BinkKit;

const std::vector<uint8_t>& stream(StreamKind kind) {
  static std::vector<uint8_t> cache[3];
  auto& bytes = cache[int(kind)];
  if (bytes.empty()) bytes = writeFile(sampleStream({640, 480, 24, kind, false, false, 42}));
  return bytes;
}

void decodeFrames(benchmark::State& state, StreamKind kind) {
  const auto& bytes = stream(kind);
  std::unique_ptr<OpenVideo> v;
  int64_t frames = 0;
  for (auto _ : state) {
    if (!v || v->video.currentFrame() == v->video.frameCount()) {
      state.PauseTiming();
      v.reset();
      v = std::make_unique<OpenVideo>(bytes);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(&v->video.nextFrame());
    ++frames;
  }
  state.SetItemsProcessed(frames);
  benchmark::Counter(double(frames) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DecodeIntraHeavy(benchmark::State& s) {
  decodeFrames(s, StreamKind::IntraHeavy);
}
void BM_DecodeSkipMotion(benchmark::State& s) {
  decodeFrames(s, StreamKind::SkipMotion);
}
void BM_DecodeMixed(benchmark::State& s) {
  decodeFrames(s, StreamKind::Mixed);
}
BENCHMARK(BM_DecodeIntraHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSkipMotion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMixed)->Unit(benchmark::kMillisecond);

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
