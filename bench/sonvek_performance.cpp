// The music library's playing half: a performance rendering 2048-value blocks of a four-part
// style in steady state (real-time factor and heap allocations per call), the conversion of a
// 4 MB DLS collection, and, as the peer figure, FluidSynth rendering the same notes from the
// converted tables written out as a SoundFont file, interpolating linearly as the kit does.
#include <countingnew.h>
#include <sonvek/loader.h>
#include <sonvek/performance.h>
#include <sonvek/synthseam.h>
#include <sonvek_kit/fluidrunner.h>
#include <sonvek_kit/hydrabuilder.h>
#include <sonvek_kit/playbackkit.h>
#include <sonvek_kit/sf2file.h>

#include <bench_kit/processfiles.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace sonvek_kit;

// Counts values, not frames: in stereo a block is 1,024 frames, about 23.2 ms at 44,100 Hz.
constexpr size_t kBlock = 2048;

Scene fourParts() {
  Scene scene;
  scene.parts = 4;
  // One note per grid step. Pitches step by 5 within 24 semitones from 57: 57, 62, 67, 72, 77,
  // then 58. As 5 and 24 share no factor, the 16 pitches all differ.
  for (uint32_t g = 0; g < 16; ++g)
    scene.notes.push_back(NoteSpec{g, 1, 300, 0, uint16_t(57 + (g * 5) % 24), 100});
  // Has to come after the parts and notes are set, since it builds the scene from them, including
  // the collection that FluidSynthPeer reads.
  buildScene(scene);
  return scene;
}

// Swallows log messages so that no output is written during the measured calls.
void quiet(void*, DmLogLevel, const char*) {}

void RenderPcm2048(benchmark::State& state) {
  Dm_setLogger(DmLogLevel_ERROR, quiet, nullptr);
  Scene scene = fourParts();
  // The loader is handed the address of this object, which must therefore live until the loader is
  // released at the end.
  MemoryResolver files;
  putScene(files, scene);
  DmLoader* loader = nullptr;
  DmLoader_create(&loader, DmLoader_DOWNLOAD);
  DmLoader_addResolver(loader, &MemoryResolver::resolve, &files);
  DmSegment* segment = nullptr;
  DmPerformance* p   = nullptr;
  // The performance is created only once the segment has loaded, as the || stops at the first
  // failure.
  if (DmLoader_getSegment(loader, "scene.sgt", &segment) != DmResult_SUCCESS ||
      DmPerformance_create(&p, 44100) != DmResult_SUCCESS) {
    state.SkipWithError("scene did not load");
    return;
  }
  DmPerformance_playSegment(p, segment, DmTiming_INSTANT);
  std::vector<int16_t> block(kBlock);
  // Settle: the first patterns grow the queues and the voice pool to what they keep.
  for (int i = 0; i < 400; ++i)
    DmPerformance_renderPcm(p, block.data(), block.size(), DmRenderOptions(DmRender_STEREO));
  // Taken after the 400 settling blocks, which are about 9.3 seconds of music, so growth at the
  // start does not count against the steady state.
  size_t allocations = allocationCount();
  size_t calls       = 0;
  for (auto _ : state) {
    DmPerformance_renderPcm(p, block.data(), block.size(), DmRenderOptions(DmRender_STEREO));
    benchmark::DoNotOptimize(block.data());
    ++calls;
  }
  state.counters["allocs_per_call"] = double(allocationCount() - allocations) / double(calls);
  // Seconds of sound per second of computing: the library multiplies by the iterations and divides
  // by the time. A block of 23.2 ms rendered in 0.232 ms gives 100.
  state.counters["realtime_x"] =
      benchmark::Counter(double(kBlock / 2) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
  DmPerformance_release(p);
  DmSegment_release(segment);
  DmLoader_release(loader);
}

Bytes fourMegabyteCollection() {
  std::vector<SineWave> waves;
  std::vector<SineInstrument> instruments;
  // 20 waves of 200,000 bytes make the 4 MB. Program w plays wave w, so every wave is in use.
  for (uint32_t w = 0; w < 20; ++w) {
    SineWave wave;
    wave.frames = 100000;  // 200,000 bytes of 16-bit samples each
    wave.hz     = 220.0 + 20.0 * w;
    waves.push_back(wave);
    SineInstrument instrument;
    instrument.program = w;
    instrument.wave    = w;
    instruments.push_back(instrument);
  }
  return sineCollection(instruments, waves);
}

void CreateTsfForDls4MB(benchmark::State& state) {
  Bytes file = fourMegabyteCollection();
  DmDls* dls = nullptr;
  DmDls_create(&dls);
  void* block = Dm_alloc(file.size());
  std::copy(file.begin(), file.end(), static_cast<uint8_t*>(block));
  if (DmDls_parse(dls, block, file.size()) != DmResult_SUCCESS) {
    state.SkipWithError("collection did not parse");
    return;
  }
  // The collection is parsed once, above, and converted again in each iteration; closing the synth
  // is part of the measured time.
  for (auto _ : state) {
    tsf* syn = nullptr;
    if (DmSynth_createTsfForDls(dls, &syn) != DmResult_SUCCESS) {
      state.SkipWithError("conversion failed");
      break;
    }
    tsf_close(syn);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  DmDls_release(dls);
}

// The converted tables of the scene's collection, captured at the load.
Hydra gTables;
// Stands in for tsf_load_presets during one conversion: it copies the tables, then passes the call
// on, so the conversion proceeds as usual. The copy goes to a global because the hook has no
// parameter for a caller's own data.
int capture(tsf* syn, const tsf_hydra* h, unsigned int poolSamples) {
  gTables = Hydra{};
  gTables.phdr.assign(h->phdr, h->phdr + h->phdrCount);
  gTables.pbag.assign(h->pbag, h->pbag + h->pbagCount);
  gTables.pmod.assign(h->pmod, h->pmod + h->pmodCount);
  gTables.pgen.assign(h->pgen, h->pgen + h->pgenCount);
  gTables.inst.assign(h->inst, h->inst + h->instCount);
  gTables.ibag.assign(h->ibag, h->ibag + h->ibagCount);
  gTables.imod.assign(h->imod, h->imod + h->imodCount);
  gTables.igen.assign(h->igen, h->igen + h->igenCount);
  gTables.shdr.assign(h->shdr, h->shdr + h->shdrCount);
  // The call brings the number of samples but not the samples, so the pool is sized with silence
  // here and FluidSynthPeer fills it from the finished synth.
  gTables.pool.assign(poolSamples, 0.0f);
  return tsf_load_presets(syn, h, poolSamples);
}

void FluidSynthPeer(benchmark::State& state) {
  if (!fluidAvailable()) {
    state.SkipWithError("FluidSynth is not installed");
    return;
  }
  Scene scene = fourParts();
  DmDls* dls  = nullptr;
  DmDls_create(&dls);
  void* block = Dm_alloc(scene.collection.size());
  std::copy(scene.collection.begin(), scene.collection.end(), static_cast<uint8_t*>(block));
  DmDls_parse(dls, block, scene.collection.size());
  tsf* syn = nullptr;
  // The hook applies to the whole process, so it is set just before the conversion and taken out
  // right after, before the result is tested; otherwise a failure would leave it in place.
  DmInt_setLoadPresets(capture);
  DmResult converted = DmSynth_createTsfForDls(dls, &syn);
  DmInt_setLoadPresets(nullptr);
  if (converted != DmResult_SUCCESS) {
    state.SkipWithError("conversion failed");
    return;
  }
  // The size comes from capture and the samples from the synth, so this must run before tsf_close
  // releases the pool.
  gTables.pool.assign(syn->pool, syn->pool + gTables.pool.size());
  tsf_close(syn);
  DmDls_release(dls);
  std::string path = bench_kit::ProcessFiles::scratchPath("sonvek_performance_peer.sf2");
  writeFile(path, writeSf2(gTables));

  // The scene's notes: 16 grid steps of 384 ticks (13,230 frames at tempo 100), four parts at once.
  std::vector<FluidEvent> events;
  const int frames = 16 * 13230;
  for (const NoteSpec& n : scene.notes)
    for (int part = 0; part < 4; ++part) {
      int at = int(n.gridStart) * 13230;
      events.push_back({at, FluidEvent::NoteOn, int(n.musicValue), 100});
      // The note's 300 ticks of a 384-tick step are 300 / 384 * 13,230 = 10,335 whole frames, so
      // each note ends before the next step begins.
      events.push_back({at + 10335, FluidEvent::NoteOff, int(n.musicValue), 0});
    }
  // Each note's off is pushed before the next note's on, so the list is not yet in time order. The
  // stable sort keeps the pushed order among events of one frame.
  std::stable_sort(events.begin(), events.end(),
                   [](const FluidEvent& a, const FluidEvent& b) { return a.frame < b.frame; });
  for (auto _ : state) {
    std::vector<float> out = fluidRender(path, 0, 0, events, frames, FluidInterpolation::Linear);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_x"] =
      benchmark::Counter(double(frames) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(RenderPcm2048);
BENCHMARK(CreateTsfForDls4MB)->Unit(benchmark::kMillisecond);
BENCHMARK(FluidSynthPeer)->Unit(benchmark::kMillisecond);
