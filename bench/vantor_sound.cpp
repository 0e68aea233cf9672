// Clip decoding as a multiple of real time, clip effect creation (the PCM copy that OpenAL 1.19
// forces), and one feeder refill of a stream (with the heap allocations it makes, which must be 0).
#include <vantor_kit/openalentry.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundadpcmblock.h>
#include <vantor_kit/soundfakeproducers.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>

#include <Vantor/io/memreader.h>
#include <Vantor/sound/alcontextscope.h>
#include <Vantor/sound/alextensions.h>
#include <Vantor/sound/alstream.h>
#include <Vantor/sound/sound.h>
#include <Vantor/sound/sounddevice.h>
#include <Vantor/sound/soundeffect.h>
#include <Vantor/sound/soundeffectimpl.h>
#include <Vantor/system/environment.h>

#include <AL/al.h>
#include <benchmark/benchmark.h>

#include "countingnew.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>


namespace Vantor {
struct SoundDeviceAccess {
  static void* context(const SoundDevice& d) { return d.context(); }
  static const Detail::AlExtensions& extensions(const SoundDevice& d) { return d.extensions(); }
};
struct SoundEffectAccess {
  using Impl = SoundEffect::Impl;
};
}  // namespace Vantor

using namespace Vantor;
using namespace VantorKit;

namespace {

// Benchmarks run without a sound card: OpenAL's null output mixes in real time all the same.
const bool nullOutput = [] {
  Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
  return true;
}();

// Windows loads OpenAL32.dll at run time, and a machine without one has no device to measure.
bool soundLibraryThere(benchmark::State& state) {
  if (vantor_kit::openAlLibraryPresent()) return true;
  state.SkipWithError("no OpenAL32.dll on this machine: the sound layer opens no device");
  return false;
}

std::vector<uint8_t> adPcmFile(size_t seconds) {
  std::mt19937 rng(7);
  const uint16_t blockAlign = 1024;
  const size_t frames       = 2 * (blockAlign - 4) + 1;
  const size_t blocks       = seconds * 22050 / frames + 1;
  std::vector<uint8_t> data;
  for (size_t b = 0; b < blocks; ++b) {
    std::vector<uint8_t> codes(frames - 1);
    for (auto& c : codes) c = uint8_t(rng() & 0xF);
    const auto block = AdPcmBlock(1).header(0, 0, 20).codes(0, codes).bytes(blockAlign);
    data.insert(data.end(), block.begin(), block.end());
  }
  return adPcmWave(1, blockAlign, data, 22050);
}

void decodeFile(benchmark::State& state, const std::vector<uint8_t>& file) {
  double audioSeconds = 0;
  for (auto _ : state) {
    MemReader in(file);
    Sound clip(in);
    audioSeconds += double(clip.timeLength()) / 1000.0;
    benchmark::DoNotOptimize(clip);
  }
  // Seconds of sound decoded per second of work: the multiple of real time.
  state.counters["xRealtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void BM_DecodeAdPcm(benchmark::State& state) {
  decodeFile(state, adPcmFile(10));
}
BENCHMARK(BM_DecodeAdPcm)->Unit(benchmark::kMillisecond);

void BM_DecodeVorbis(benchmark::State& state) {
  decodeFile(state, vorbisSineClip(2, 44100, 44100));
}
BENCHMARK(BM_DecodeVorbis)->Unit(benchmark::kMillisecond);

void BM_ClipEffect(benchmark::State& state) {
  if (!soundLibraryThere(state)) return;
  const auto seconds = size_t(state.range(0));
  const auto file    = pcm16Wave(2, 44100, std::vector<int16_t>(seconds * 44100 * 2, 1000));
  MemReader in(file);
  const Sound clip(in);
  SoundDevice dev;
  for (auto _ : state) {
    SoundEffect e = dev.load(clip);
    benchmark::DoNotOptimize(e);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(seconds * 44100 * 4));
}
BENCHMARK(BM_ClipEffect)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

struct Trivial : SoundProducer {
  Trivial() : SoundProducer(44100, 2) {}
  void renderSound(int16_t* out, size_t count) override { std::memset(out, 0, count * 4); }
};

// One refill pass after the mixer has played the whole queue: every block is taken back, rendered,
// uploaded and queued again, and the source restarted. Reported per block.
void BM_FeederRefill(benchmark::State& state) {
  if (!soundLibraryThere(state)) return;
  SoundDevice dev;
  Detail::AlContextScope scope(SoundDeviceAccess::context(dev));
  const Detail::AlExtensions& ext = SoundDeviceAccess::extensions(dev);
  const auto stop = vantor_kit::openAlEntry<LPALSOURCESTOP>("alSourceStop");
  SoundEffectAccess::Impl effect;
  effect.producer = std::make_unique<Trivial>();
  Detail::AlStream stream(ext, AL_FORMAT_STEREO16, 44100, 2, &SoundEffectAccess::Impl::bufferCallback,
                          &effect);
  stream.play();
  size_t allocated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    stop(stream.sourceName());  // the whole queue counts as played
    state.ResumeTiming();
    std::lock_guard<std::mutex> lock(stream.guard);
    const size_t before = allocationCount();
    stream.refill();
    allocated += allocationCount() - before;
  }
  state.SetItemsProcessed(int64_t(state.iterations() * Detail::AlStream::queueLength));
  state.counters["allocsPerRefill"] = double(allocated) / double(state.iterations());
  state.counters["queueMs"] =
      1000.0 * double(Detail::AlStream::queueLength * Detail::AlStream::framesPerBlock) / 44100.0;
}
BENCHMARK(BM_FeederRefill)->Unit(benchmark::kMicrosecond);

}  // namespace
