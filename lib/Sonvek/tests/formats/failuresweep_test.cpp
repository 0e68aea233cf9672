// Every allocation of a parse fails once in turn: each reader must come back with its result and
// leave nothing behind once the object is released.
#include <sonvek/dls.h>
#include <sonvek/segment.h>
#include <sonvek/style.h>
#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/logcapture.h>
#include <sonvek_kit/musicforms.h>
#include <sonvek_kit/testheap.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace sonvek_kit;

// One instrument refers to a collection file and the other does not, so the sweep passes through
// both shapes.
Bytes band() {
  InstrumentSpec a, b;
  ReferenceSpec bank;
  bank.file    = u"bank.dls";
  a.collection = bank;
  b.patch      = 5;
  return bandForm({a, b}, u"Band");
}

// Puts tempo, chord, style and band tracks into one track list, so failures strike in the reader
// of each kind. The two bands are nested forms and add the allocations of the band reader.
Bytes segment() {
  ChordItem chord;
  chord.name = u"C";
  chord.subchords.resize(2);
  ReferenceSpec style;
  style.file = u"s.sty";
  return segmentFile(
      {segh(0, 3072, 0, 0, 0, 0),
       list("trkl", {track({tempoChunk(16, std::vector<TempoItem>(12, {0, 100.0}))}),
                     track({chordTrackList({chord, chord})}), track({styleTrackList({{0, style}})}),
                     track({bandTrackForm({{0, band()}, {10, band()}})})})});
}

Bytes style() {
  return styleFile({band(), band(), partList({noteChunk(23, {NoteSpec{}}), curveChunk(32, {CurveSpec{}})}),
                    patternList({rhtm({1, 2}), partReference({}), partReference({})})});
}

// The first instrument nests a region and has articulator lists on both levels; the second is a
// bare header, so both a filled and an empty instrument have to be released.
Bytes collection() {
  return dlsFile(
      {colh(2), ptbl({0}),
       list("lins",
            {list("ins ",
                  {insh(1, 0, 0),
                   list("lrgn", {list("rgn ", {articulatorList("lart", {articulator("art1", {{}})})})}),
                   articulatorList("lar2", {articulator("art2", {{}, {}})})}),
             list("ins ", {insh(0, 0, 1)})}),
       list("wvpl", {wave(fmtPcm(1, 8000), Bytes(4, 0))})});
}

// Hides the object type behind a void pointer, so that one loop can drive all three readers.
struct Reader {
  const char* name;
  Bytes file;
  std::function<DmResult(void*, size_t)> parse;  // creates, parses and releases
};

// Binds the three calls of one type into a function that runs an object's whole life. T is named
// by the caller, which lets plain functions and a lambda convert to the std::function parameter.
template <typename T>
std::function<DmResult(void*, size_t)> reader(DmResult (*create)(T**), DmResult (*parse)(T*, void*, size_t),
                                              std::function<void(T*)> release) {
  return [=](void* buffer, size_t length) {
    T* object       = nullptr;
    DmResult result = create(&object);
    if (result != DmResult_SUCCESS) {
      // The buffer has not reached the parser yet, so it must be freed here. After parse() it is
      // not touched again: the parser takes it over whatever the result.
      Dm_free(buffer);
      return result;
    }
    result = parse(object, buffer, length);
    release(object);
    return result;
  };
}

TEST(DmReaders, EveryAllocationFailureIsSurvived) {
  LogCapture quiet(DmLogLevel_FATAL);
  const Reader readers[] = {
      {"segment", segment(), reader<DmSegment>(DmSegment_create, DmSegment_parse, DmSegment_release)},
      {"style", style(), reader<DmStyle>(DmStyle_create, DmStyle_parse, DmStyle_release)},
      {"collection", collection(),
       reader<DmDls>(DmDls_create, DmDls_parse, [](DmDls* d) { DmDls_release(d); })},
  };
  for (const Reader& r : readers) {
    // Taken before the buffer exists, so the comparison below also catches a buffer that nobody
    // freed.
    int64_t live    = TestHeap::liveBlocks();
    void* buffer    = dmBuffer(r.file.data(), r.file.size());
    // Read after the buffer is made: needed then counts only what creating, parsing and releasing
    // allocate, which is the range the loop has to cover.
    uint64_t before = TestHeap::allocations();
    ASSERT_EQ(r.parse(buffer, r.file.size()), DmResult_SUCCESS) << r.name;
    uint64_t needed = TestHeap::allocations() - before;
    // Guards against a sweep that passes because it had next to nothing to fail.
    ASSERT_GT(needed, 3u) << r.name;
    for (uint64_t n = 1; n <= needed; ++n) {
      // Each round needs a fresh buffer because the parser consumes it. It is made before the
      // failure is armed, so the n-th allocation always belongs to the reader.
      void* copy = dmBuffer(r.file.data(), r.file.size());
      DmResult result;
      {
        ScopedAllocationFailure fail(n);
        result = r.parse(copy, r.file.size());
      }
      // A segment skips what it cannot keep; the others report the shortage.
      if (std::string(r.name) != "segment") {
        EXPECT_EQ(result, DmResult_MEMORY_EXHAUSTED) << r.name << " " << n;
      }
      // The failure is disarmed by now and the object released, so the heap must be back at the
      // level before the first parse.
      EXPECT_EQ(TestHeap::liveBlocks(), live) << r.name << " failing allocation " << n;
    }
  }
}

}  // namespace
