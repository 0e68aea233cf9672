// Costs of the game's own music player when a theme loads: parsing a large DLS collection of 16-bit
// or of MS-ADPCM waves (with the music library's parser over the same bytes as the peer figure),
// building its SoundFont tables, making a kit instance (done on the audio thread whenever a key
// sounds twice at once) and a whole theme through the loader, which the own provider runs on the
// thread that posts the theme.
#include <countingnew.h>
#include <sonvek/dls.h>
#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/musicforms.h>
#include <vantor_kit/tempdir.h>

#include <game_kit/dx8/dx8fixtures.h>

#include "musicplayer/directmusic.h"
#include "musicplayer/dlscollection.h"
#include "musicplayer/hydra.h"
#include "musicplayer/riff.h"
#include "musicplayer/wave.h"

#include <bench_kit/largeblocks.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>

namespace {

using namespace sonvek_kit;

// glibc serves a large block from a warm heap or from fresh pages depending on a threshold that
// slides with earlier frees, up to 32 MB: the library's 16 MB copy of the file would come warm
// from the heap, and the player's 32 MB sample pool always fresh, each page faulted in and cleared.
// A bank is loaded once in the game, into fresh memory on both sides: a fixed threshold makes the
// benchmark do the same.
const bool freshBlocks = [] {
  bench_kit::freshPagesFromSize(1 << 20);
  return true;
}();

// A wave: 16-bit PCM, or a tone encoded as MS-ADPCM mono blocks of 512 bytes (eight tones, so the
// fixture is quick to make; the decoder sees every wave anew).
Bytes waveOf(uint32_t w, uint32_t waveBytes, bool adpcm) {
  if (!adpcm) return wave(fmtPcm(1, 44100), Bytes(waveBytes, uint8_t(w)));
  static std::vector<Bytes> tones;
  if (tones.empty())
    for (int t = 0; t < 8; ++t)
      tones.push_back(
          game_kit::encodeAdpcm(game_kit::sine16(110.0 * (t + 1), 22050, waveBytes / 512 * 1012), 512));
  Bytes data = tones[w % 8];
  data.resize(waveBytes / 512 * 512);
  return wave(fmtAdpcm(1, 22050, 512), data);
}

// 128 instruments of 4 regions over `waves` waves of `waveBytes` each.
Bytes collection(uint32_t waves, uint32_t waveBytes, bool adpcm = false) {
  std::vector<Bytes> instruments, pool;
  for (uint32_t i = 0; i < 128; ++i) {
    std::vector<Bytes> regions;
    for (uint16_t r = 0; r < 4; ++r)
      regions.push_back(list("rgn ", {rgnh(uint16_t(r * 32), uint16_t(r * 32 + 31), 0, 127, 0, 0), wsmp({}),
                                      wlnk(0, 0, 1, (i * 4 + r) % waves)}));
    instruments.push_back(list(
        "ins ",
        {insh(4, 0, i), list("lrgn", regions),
         list("lart", {articulator("art1", {{0, 0, 518, 0, -1200 * 65536}, {0, 0, 522, 0, 800 * 65536}})})}));
  }
  std::vector<uint32_t> offsets;
  for (uint32_t w = 0; w < waves; ++w) {
    offsets.push_back(w);
    pool.push_back(waveOf(w, waveBytes, adpcm));
  }
  return dlsFile({colh(128), ptbl(offsets), list("lins", instruments), list("wvpl", pool)});
}

const Bytes& bigCollection() {
  static const Bytes file = collection(256, 65536);  // about 16 MB
  return file;
}

// The same layout with MS-ADPCM waves (about 16 MB, a quarter of the samples' 16-bit size, so four
// times the samples to decode and convert).
const Bytes& bigAdpcmCollection() {
  static const Bytes file = collection(256, 65536, true);
  return file;
}

const Bytes& bankOf(const benchmark::State& state) {
  return state.range(0) ? bigAdpcmCollection() : bigCollection();
}

void Dx8DlsParse(benchmark::State& state) {
  if (!freshBlocks) state.SkipWithError("the allocator's threshold cannot be fixed");
  const Bytes& file  = bankOf(state);
  size_t allocations = 0;
  for (auto _ : state) {
    const size_t before = allocationCount();
    Dx8::Riff riff(file.data(), file.size());
    Dx8::DlsCollection dls(riff);
    allocations = allocationCount() - before;
    benchmark::DoNotOptimize(dls.shData);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["allocations/parse"] = double(allocations);
}

void LibraryDlsParse(benchmark::State& state) {
  const Bytes& file  = bankOf(state);
  size_t allocations = 0;
  for (auto _ : state) {
    void* buffer = Dm_alloc(file.size());
    std::memcpy(buffer, file.data(), file.size());
    DmDls* dls = nullptr;
    DmDls_create(&dls);
    const size_t before = allocationCount();
    if (DmDls_parse(dls, buffer, file.size()) != DmResult_SUCCESS) state.SkipWithError("parse failed");
    allocations = allocationCount() - before;
    DmDls_release(dls);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["allocations/parse"] = double(allocations);
}

void Dx8HydraBuild(benchmark::State& state) {
  const Bytes& file = bigCollection();
  Dx8::Riff riff(file.data(), file.size());
  const Dx8::DlsCollection dls(riff);
  std::vector<Dx8::Wave> waves;
  Dx8::Riff again(file.data(), file.size());
  again.readListId();
  again.read([&](Dx8::Riff& c) {
    if (c.is("LIST") && c.isListId("wvpl")) c.read([&](Dx8::Riff& w) { waves.emplace_back(w); });
  });
  for (auto _ : state) {
    Dx8::Hydra hydra(dls, waves);
    benchmark::DoNotOptimize(hydra.wdataSize);
  }
}

void Dx8InstancePerKey(benchmark::State& state) {
  const Bytes& file = bigCollection();
  Dx8::Riff riff(file.data(), file.size());
  const Dx8::DlsCollection dls(riff);
  size_t allocations = 0;
  for (auto _ : state) {
    const size_t before = allocationCount();
    tsf* f              = dls.shData->hydra.toTsf();
    allocations         = allocationCount() - before;
    Dx8::Hydra::finalize(f);
  }
  state.counters["allocations/instance"] = double(allocations);
}

// A segment, three styles and two collections of about 4 MB, loaded by a fresh loader each time.
void Dx8ThemeLoad(benchmark::State& state) {
  vantor_kit::TempDir dir;
  auto put = [&](const std::string& name, const Bytes& b) {
    dir.write(name, std::string(b.begin(), b.end()));
  };
  std::vector<StyleItem> styles;
  for (int s = 0; s < 3; ++s) {
    ReferenceSpec r;
    r.file = u"style" + std::u16string(1, char16_t(u'0' + s)) + u".sty";
    styles.push_back({0, r});
    std::vector<InstrumentSpec> band;
    for (uint32_t ch = 0; ch < 8; ++ch) {
      InstrumentSpec i;
      i.channel = ch;
      i.patch   = ch;
      ReferenceSpec dls;
      dls.file     = ch % 2 ? u"a.dls" : u"b.dls";
      i.collection = dls;
      band.push_back(i);
    }
    PartSpec part;
    std::vector<NoteSpec> notes(64);
    for (size_t n = 0; n < notes.size(); ++n) notes[n].gridStart = uint32_t(n);
    std::vector<Bytes> children{styh(4, 4, 2, 100.0), bandForm(band),
                                partList({prth(part), noteChunk(23, notes)})};
    for (int p = 0; p < 8; ++p)
      children.push_back(patternList({ptnh(4, 4, 2, 1, 100, 0, 4), partReference({guidBytes(0x40), 1})}));
    put("style" + std::to_string(s) + ".sty", styleFile(children));
  }
  put("a.dls", collection(64, 65536));
  put("b.dls", collection(64, 65536));
  put("theme.sgt", segmentFile({list("trkl", {track({styleTrackList(styles)})})}));
  const std::string folder = dir.path() + "/";
  size_t allocations       = 0;
  for (auto _ : state) {
    Dx8::DirectMusic dm;
    dm.addPath(std::u16string(folder.begin(), folder.end()));
    const size_t before = allocationCount();
    auto list           = dm.load(u"theme.sgt");
    allocations         = allocationCount() - before;
    if (list.instruments.size() != 8 || list.size() != 8) state.SkipWithError("theme did not compile");
    benchmark::DoNotOptimize(list.size());
  }
  state.counters["allocations/load"] = double(allocations);
}

}  // namespace

// Argument 0: 16-bit PCM waves, 1: MS-ADPCM waves.
// The player converts a large bank's samples on several threads: the wall time is what counts.
BENCHMARK(Dx8DlsParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibraryDlsParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dx8HydraBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(Dx8InstancePerKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(Dx8ThemeLoad)->Unit(benchmark::kMillisecond);
