// Costs of the music library's readers and its message queue. The library's default heap hook is
// malloc, which this program counts, so every parse reports its allocations as well.
#include <countingnew.h>
#include <sonvek/dls.h>
#include <sonvek/message.h>
#include <sonvek/segment.h>
#include <sonvek/style.h>
#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/musicforms.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace sonvek_kit;

// None of the callers frees this block: it goes to the library with the parse call. It therefore
// comes from the library's own allocator, and each iteration needs a new copy.
void* libraryCopy(const Bytes& file) {
  void* block = Dm_alloc(file.size());
  std::memcpy(block, file.data(), file.size());
  return block;
}

// About 16 MB: 128 instruments of 4 regions and 2 articulators, 256 waves of 64 KB each.
const Bytes& bigCollection() {
  // Built once, on the first call, which the benchmark makes before its timed loop.
  static const Bytes file = [] {
    std::vector<Bytes> instruments, waves;
    for (uint32_t i = 0; i < 128; ++i) {
      std::vector<Bytes> regions;
      // Region r covers keys r * 32 to r * 32 + 31, so the four fill 0 to 127 without gap or
      // overlap; region 3 has 96 to 127. The wave link (i * 4 + r) % 256 spreads 512 regions over
      // 256 waves, so each wave is used twice: instruments 0 and 64 both link waves 0 to 3.
      for (uint16_t r = 0; r < 4; ++r)
        regions.push_back(list("rgn ", {rgnh(uint16_t(r * 32), uint16_t(r * 32 + 31), 0, 127, 0, 0), wsmp({}),
                                        wlnk(0, 0, 1, (i * 4 + r) % 256)}));
      // The 4 must equal the number of regions built above. The next value is 0 for the first 64
      // instruments and 1 for the others.
      instruments.push_back(list(
          "ins ", {insh(4, i / 64, i % 128), list("lrgn", regions),
                   articulatorList(
                       "lart", {articulator("art1", std::vector<ConnectionSpec>(12, {0, 0, 0x206, 0, 1}))}),
                   articulatorList("lar2", {articulator("art2", std::vector<ConnectionSpec>(
                                                                    12, {0, 0, 0x207, 0, 2}))})}));
    }
    std::vector<uint32_t> offsets;
    for (uint32_t w = 0; w < 256; ++w) {
      // The table gets wave numbers in the order in which the waves are appended, so both lists
      // have to grow together.
      offsets.push_back(w);
      waves.push_back(wave(fmtPcm(1, 44100), Bytes(65536, uint8_t(w))));
    }
    return dlsFile({colh(128), ptbl(offsets), list("lins", instruments), list("wvpl", waves)});
  }();
  return file;
}

void DlsParse(benchmark::State& state) {
  const Bytes& file  = bigCollection();
  size_t allocations = 0;
  for (auto _ : state) {
    // The copy, the creation and the release fall inside the measured time along with the parse;
    // the allocation count brackets the parse alone.
    void* buffer = libraryCopy(file);
    DmDls* dls   = nullptr;
    DmDls_create(&dls);
    size_t before = allocationCount();
    // There is no break here, so after a failed parse the rest of the body still runs and the
    // object is released.
    if (DmDls_parse(dls, buffer, file.size()) != DmResult_SUCCESS) state.SkipWithError("parse failed");
    allocations = allocationCount() - before;
    DmDls_release(dls);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["allocations/parse"] = double(allocations);
}

void DecodePcm(benchmark::State& state) {
  // Two bytes make one 16-bit sample, so the 1,048,576 bytes fill 524,288 floats. The wave points
  // into this buffer and does not own it, so the buffer has to outlive the loop.
  const Bytes data(1 << 20, 7);
  DmDlsWave wave{};
  wave.format   = DmDlsWaveFormat_PCM;
  wave.channels = 1;
  wave.pcm      = data.data();
  wave.pcm_size = uint32_t(data.size());
  std::vector<float> out(data.size() / 2);
  for (auto _ : state) benchmark::DoNotOptimize(DmDls_decodeSamples(&wave, out.data(), out.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void DecodeAdpcm(benchmark::State& state) {
  Bytes data;
  // A mono block of 512 bytes has a 7-byte header, which leaves 505 bytes of two nibbles each:
  // 1,010.
  std::vector<uint8_t> nibbles(2 * (512 - 7));
  // As 7 and 16 share no factor, the sequence 0, 7, 14, 5, 12 and so on visits all 16 nibble
  // values before it repeats.
  for (size_t i = 0; i < nibbles.size(); ++i) nibbles[i] = uint8_t((i * 7) % 16);
  for (int b = 0; b < 1024; ++b) {
    // The first argument cycles through 0 to 6, matching the seven coefficient pairs copied into
    // the wave below, so the blocks use every pair.
    Bytes block = adpcmBlock(uint8_t(b % 7), 64, 0, 0, nibbles);
    data.insert(data.end(), block.begin(), block.end());
  }
  DmDlsWave wave{};
  wave.format      = DmDlsWaveFormat_ADPCM;
  wave.channels    = 1;
  wave.block_align = 512;
  for (int i = 0; i < 7; ++i) {
    wave.coefficient_table_0[i] = int16_t(kAdpcmCoefficient1[i]);
    wave.coefficient_table_1[i] = int16_t(kAdpcmCoefficient2[i]);
  }
  wave.pcm      = data.data();
  wave.pcm_size = uint32_t(data.size());
  // Called without an output buffer, the decoder returns the number of samples, which sizes the
  // vector. It works from the wave's fields, so they all have to be set before this call.
  std::vector<float> out(DmDls_decodeSamples(&wave, nullptr, 0));
  for (auto _ : state) benchmark::DoNotOptimize(DmDls_decodeSamples(&wave, out.data(), out.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// 64 tracks of 500 tempo and 500 command items, 200 chords and 20 bands of 16 instruments.
const Bytes& bigSegment() {
  static const Bytes file = [] {
    std::vector<Bytes> tracks;
    std::vector<InstrumentSpec> instruments(16);
    for (int t = 0; t < 64; ++t) {
      std::vector<TempoItem> tempos;
      std::vector<CommandItem> commands(500);
      // Times rise by 768 and tempos cycle from 100 to 119: item 21 lies at 16,128 with tempo 101.
      for (uint32_t i = 0; i < 500; ++i) tempos.push_back({i * 768, 100.0 + i % 20});
      // Copies of one chord: g++ 12 misreads a short text assigned into each as an overflow.
      ChordItem chord;
      chord.name = u"Cmaj7";
      chord.subchords.resize(2);
      std::vector<ChordItem> chords(200, chord);
      std::vector<BandItem> bands;
      // The 20 bands lie 3,072 apart, the last at 58,368; each holds the same 16 default
      // instruments.
      for (uint32_t b = 0; b < 20; ++b) bands.push_back({b * 3072, bandForm(instruments)});
      tracks.push_back(track({tempoChunk(16, tempos), commandChunk(11, commands), chordTrackList(chords),
                              bandTrackForm(bands)}));
    }
    return segmentFile({segh(0, 3072 * 500, 0, 0, 0, 0), list("trkl", tracks)});
  }();
  return file;
}

// 64 parts of 2,000 notes and 500 curves, 64 patterns of 16 part references.
const Bytes& bigStyle() {
  static const Bytes file = [] {
    std::vector<Bytes> children{styh(4, 4, 2, 100.0)};
    for (uint8_t p = 0; p < 64; ++p) {
      PartSpec part;
      // Part p gets the id made from p, which the pattern references below rebuild to find it.
      part.partId = guidBytes(p);
      children.push_back(partList({prth(part), noteChunk(23, std::vector<NoteSpec>(2000)),
                                   curveChunk(32, std::vector<CurveSpec>(500))}));
    }
    for (int p = 0; p < 64; ++p) {
      std::vector<Bytes> pattern{ptnh(4, 4, 2, 1, 100, 0, 4), rhtm({1, 2, 3, 4})};
      for (uint8_t r = 0; r < 16; ++r) {
        PartRefSpec ref;
        // References 0 to 15 name parts 0, 4, 8 up to 60, all of which exist among the 64. Raising
        // the number of references above 16 needs more parts or a smaller step.
        ref.partId = guidBytes(uint8_t(r * 4));
        pattern.push_back(partReference(ref));
      }
      children.push_back(patternList(pattern));
    }
    return styleFile(children);
  }();
  return file;
}

void SegmentParse(benchmark::State& state) {
  const Bytes& file  = bigSegment();
  size_t allocations = 0;
  for (auto _ : state) {
    void* buffer       = libraryCopy(file);
    DmSegment* segment = nullptr;
    DmSegment_create(&segment);
    // Read after the creation, so the segment object's own allocation stays out of the count.
    size_t before = allocationCount();
    if (DmSegment_parse(segment, buffer, file.size()) != DmResult_SUCCESS)
      state.SkipWithError("parse failed");
    allocations = allocationCount() - before;
    DmSegment_release(segment);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["allocations/parse"] = double(allocations);
}

void StyleParse(benchmark::State& state) {
  const Bytes& file  = bigStyle();
  size_t allocations = 0;
  for (auto _ : state) {
    void* buffer   = libraryCopy(file);
    DmStyle* style = nullptr;
    DmStyle_create(&style);
    // As in SegmentParse, the count starts once the empty object exists and ends before its
    // release.
    size_t before = allocationCount();
    if (DmStyle_parse(style, buffer, file.size()) != DmResult_SUCCESS) state.SkipWithError("parse failed");
    allocations = allocationCount() - before;
    DmStyle_release(style);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["allocations/parse"] = double(allocations);
}

// One add and one pop at a queue held at state.range(0) messages. The conflict scan walks the
// whole heap for KEEP and REPLACE, so their cost grows with the queue; APPEND does not scan.
void QueueAddPop(benchmark::State& state) {
  DmMessageQueue queue;
  DmMessageQueue_init(&queue);
  DmMessage m{};
  m.type                = DmMessage_NOTE;
  const auto resolution = DmQueueConflictResolution(state.range(1));
  // The fill appends whatever policy is being measured: with KEEP each add would scan all earlier
  // messages, which makes filling 10,000 quadratic. For a length of 100 the times run from 0 to
  // 1,980 and the first measured add lands at 2,000.
  for (int64_t i = 0; i < state.range(0); ++i)
    DmMessageQueue_add(&queue, &m, uint32_t(i * 20), DmQueueConflict_APPEND);
  // Each add lands 20 ticks after everything queued, so KEEP scans the whole heap without finding
  // a conflict, and the pop keeps the queue at its length.
  uint32_t next = uint32_t(state.range(0));
  for (auto _ : state) {
    DmMessageQueue_add(&queue, &m, next++ * 20, resolution);
    DmMessageQueue_pop(&queue);
  }
  DmMessageQueue_free(&queue);
}

}  // namespace

BENCHMARK(DlsParse)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePcm)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeAdpcm)->Unit(benchmark::kMicrosecond);
BENCHMARK(SegmentParse)->Unit(benchmark::kMillisecond);
BENCHMARK(StyleParse)->Unit(benchmark::kMillisecond);
// Gives six cases, each of the three lengths with both policies; the first list arrives as
// range(0) and the second as range(1).
BENCHMARK(QueueAddPop)
    ->ArgsProduct({{100, 1000, 10000}, {DmQueueConflict_APPEND, DmQueueConflict_KEEP}})
    ->Unit(benchmark::kMicrosecond);
