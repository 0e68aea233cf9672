// The loader: resolvers, the segment getter, the style and collection caches and the downloads.
#include "playbacktesting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace playtest;

// Builds a segment whose style track holds one entry, at time 0, that names the style by guid,
// name and file. Loading the segment does not need the style file; a download does, which lets the
// tests decide through styleFile whether the download can succeed.
Bytes segmentNaming(const char* styleFile, uint8_t styleGuid) {
  ReferenceSpec style;
  style.guid = guidBytes(styleGuid);
  style.name = u"Groove";
  // The range constructor turns each char into one char16_t, which is right for plain ASCII names
  // such as those used here.
  style.file = std::u16string(styleFile, styleFile + std::strlen(styleFile));
  return segmentFile(
      {segh(0, 3072, 0, 0, 0, 0), unfo(u"Theme"), list("trkl", {track({styleTrackList({{0, style}})})})});
}

// A style with no parts or patterns is enough for the loader. Its guid is given so that it can
// match the guid in the segment's reference.
Bytes plainStyle(uint8_t guid) {
  return styleFile({styh(4, 4, 2, 100.0), chunk("guid", guidBytes(guid))});
}

// A resolver that has no file to offer. It gives the null loader check below a valid function, so
// that the loader is what gets refused.
void* nothing(void*, const char*, size_t*) {
  return nullptr;
}

// The loader, reference and output pointers not under test are valid, so a refusal comes from the
// null that the call is meant to show.
TEST(DmLoader, NullArgumentsAreRefused) {
  MemoryResolver files;
  LoaderPtr loader   = makeLoader(files);
  DmSegment* segment = nullptr;
  DmStyle* style     = nullptr;
  DmReference ref    = referenceTo("x", 1);
  EXPECT_EQ(DmLoader_create(nullptr, DmLoader_DEFAULT), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmLoader_addResolver(nullptr, nothing, nullptr), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmLoader_addResolver(loader.get(), nullptr, nullptr), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmLoader_getSegment(nullptr, "a", &segment), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmLoader_getSegment(loader.get(), nullptr, &segment), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmLoader_getSegment(loader.get(), "a", nullptr), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmLoader_getStyle(loader.get(), nullptr, &style), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmLoader_getStyle(nullptr, &ref, &style), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmLoader_getDownloadableSound(loader.get(), &ref, nullptr), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmSegment_download(nullptr, loader.get()), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmStyle_download(nullptr, loader.get()), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmBand_download(nullptr, loader.get()), DmResult_INVALID_ARGUMENT);
  // Retain hands the null back and release must simply return. The release has no result to
  // compare, so the test passes there by getting past it.
  EXPECT_EQ(DmLoader_retain(nullptr), nullptr);
  DmLoader_release(nullptr);
}

// The three resolvers are asked in the order they were added: empty through makeLoader, then full,
// then later. The two files differ in their title, which shows whose bytes were parsed.
TEST(DmLoader, FirstResolverWithTheFileWins) {
  // These are declared before the loader, and so destroyed after it, because the loader is given
  // pointers to them.
  MemoryResolver empty, full, later;
  full.put("a.sgt", segmentFile({segh(0, 10, 0, 0, 0, 0), unfo(u"From full")}));
  later.put("a.sgt", segmentFile({segh(0, 10, 0, 0, 0, 0), unfo(u"From later")}));
  LoaderPtr loader = makeLoader(empty);
  ASSERT_EQ(DmLoader_addResolver(loader.get(), &MemoryResolver::resolve, &full), DmResult_SUCCESS);
  ASSERT_EQ(DmLoader_addResolver(loader.get(), &MemoryResolver::resolve, &later), DmResult_SUCCESS);
  DmSegment* raw = nullptr;
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "a.sgt", &raw), DmResult_SUCCESS);
  SegmentPtr segment(raw);
  EXPECT_STREQ(segment->info.unam, "From full");
  // The miss counts as a request, which proves that the empty resolver was asked first and that a
  // null answer moves the search on.
  EXPECT_EQ(empty.requests("a.sgt"), 1u);
  EXPECT_EQ(later.requests("a.sgt"), 0u) << "resolvers after the one that had the file are not asked";
}

TEST(DmLoader, SegmentsAreReportedAndNeverCached) {
  LogCapture log;
  MemoryResolver files;
  files.put("a.sgt", segmentFile({segh(0, 10, 0, 0, 0, 0)}));
  LoaderPtr loader   = makeLoader(files);
  // A non-null starting value shows that a failed call overwrites the output with null instead of
  // leaving it as it was.
  DmSegment* missing = reinterpret_cast<DmSegment*>(1);
  EXPECT_EQ(DmLoader_getSegment(loader.get(), "none.sgt", &missing), DmResult_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  EXPECT_TRUE(log.has(DmLogLevel_DEBUG, "DmLoader: Segment 'none.sgt' not found"));

  DmSegment *a = nullptr, *b = nullptr;
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "a.sgt", &a), DmResult_SUCCESS);
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "a.sgt", &b), DmResult_SUCCESS);
  // Both pointers go to owners at once, so the two segments are released even if a check below
  // fails.
  SegmentPtr first(a), second(b);
  EXPECT_NE(a, b);
  // The one reference belongs to the caller. A count of 2 would mean that the loader had kept the
  // segment.
  EXPECT_EQ(a->reference_count, 1u);
  EXPECT_EQ(files.requests("a.sgt"), 2u);
  EXPECT_EQ(log.count(DmLogLevel_DEBUG, "DmLoader: Loading segment 'a.sgt'"), 2u);
  EXPECT_FALSE(a->downloaded) << "without automatic download";
}

TEST(DmLoader, AutomaticDownloadReportsItsOutcome) {
  LogCapture log;
  MemoryResolver files;
  // The two segments differ in whether their style can be found, so the style alone decides how
  // the automatic download ends.
  files.put("good.sgt", segmentNaming("groove.sty", 0x50));
  files.put("bad.sgt", segmentNaming("absent.sty", 0x51));
  files.put("groove.sty", plainStyle(0x50));
  LoaderPtr loader = makeLoader(files, DmLoader_DOWNLOAD);
  DmSegment* raw   = nullptr;
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "good.sgt", &raw), DmResult_SUCCESS);
  SegmentPtr good(raw);
  EXPECT_TRUE(good->downloaded);
  EXPECT_TRUE(log.has(DmLogLevel_INFO, "DmLoader: Automatic download of segment 'good.sgt' succeeded"));
  // The single entry of the style track becomes a single message, and the download stores the
  // resolved style in it.
  ASSERT_EQ(good->messages.length, 1u);
  EXPECT_NE(good->messages.data[0].style.style, nullptr) << "the message keeps the style it downloaded";

  raw = reinterpret_cast<DmSegment*>(1);
  // The segment file itself is found and parses, yet the failed download decides the result and
  // the caller gets no segment. An explicit DmSegment_download that fails leaves the segment with
  // the caller.
  EXPECT_EQ(DmLoader_getSegment(loader.get(), "bad.sgt", &raw), DmResult_NOT_FOUND);
  EXPECT_EQ(raw, nullptr);
  EXPECT_TRUE(log.has(DmLogLevel_ERROR, "DmLoader: Automatic download of segment 'bad.sgt' failed"));
  // The log names the style by the name in its reference, 'Groove', and not by its file,
  // absent.sty.
  EXPECT_TRUE(log.has(DmLogLevel_DEBUG, "DmLoader: Style 'Groove' not found"));
}

// Two different segments refer to the same guid. The second download has to take the style from
// the cache, which shows as one request, one log line and one shared pointer.
TEST(DmLoader, StylesAreCachedByGuidAndParsedOnce) {
  LogCapture log;
  MemoryResolver files;
  files.put("one.sgt", segmentNaming("groove.sty", 0x50));
  files.put("two.sgt", segmentNaming("groove.sty", 0x50));
  files.put("groove.sty", plainStyle(0x50));
  LoaderPtr loader = makeLoader(files, DmLoader_DOWNLOAD);
  DmSegment *a = nullptr, *b = nullptr;
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "one.sgt", &a), DmResult_SUCCESS);
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "two.sgt", &b), DmResult_SUCCESS);
  SegmentPtr one(a), two(b);
  // This is a borrowed pointer with no reference of its own. It can still be read after both
  // segments are gone because the cache of the living loader holds the style.
  DmStyle* style = a->messages.data[0].style.style;
  EXPECT_EQ(style, b->messages.data[0].style.style);
  EXPECT_EQ(files.requests("groove.sty"), 1u);
  EXPECT_EQ(log.count(DmLogLevel_DEBUG, "DmLoader: Loading style 'groove.sty'"), 1u);
  EXPECT_EQ(style->reference_count, 3u) << "the cache and the two messages";
  // Freeing a segment gives up the reference held by its message, so the count goes from 3 to 2
  // and then to 1.
  two.reset();
  one.reset();
  EXPECT_EQ(style->reference_count, 1u) << "the cache keeps its own";
}

TEST(DmLoader, CachedGettersReportByNameAndFile) {
  LogCapture log;
  MemoryResolver files;
  files.put("sine.dls", sineCollection({SineInstrument{}}, {SineWave{}}));
  LoaderPtr loader = makeLoader(files);

  // Without a file name there is nothing to ask a resolver for, so the getter answers NOT_FOUND
  // before it logs. This case has to come first, while the log is still empty.
  DmReference noFile = referenceTo(nullptr, 1, "Nameless");
  DmStyle* style     = nullptr;
  EXPECT_EQ(DmLoader_getStyle(loader.get(), &noFile, &style), DmResult_NOT_FOUND);
  EXPECT_TRUE(log.lines().empty()) << "a reference without a file is not reported";

  DmReference absent = referenceTo("gone.dls", 2, "Gone");
  DmDls* dls         = nullptr;
  EXPECT_EQ(DmLoader_getDownloadableSound(loader.get(), &absent, &dls), DmResult_NOT_FOUND);
  EXPECT_TRUE(log.has(DmLogLevel_DEBUG, "DmLoader: DLS collection 'Gone' not found"));

  DmReference sine = referenceTo("sine.dls", 0x70, "Sine");
  DmDls *first = nullptr, *second = nullptr;
  ASSERT_EQ(DmLoader_getDownloadableSound(loader.get(), &sine, &first), DmResult_SUCCESS);
  ASSERT_EQ(DmLoader_getDownloadableSound(loader.get(), &sine, &second), DmResult_SUCCESS);
  EXPECT_EQ(first, second);
  EXPECT_EQ(log.count(DmLogLevel_DEBUG, "DmLoader: Loading DLS collection 'sine.dls'"), 1u);
  // Release returns the count that is left. The cache and the two getter calls make three
  // references, so the results are 2 and then 1, the last being the cache's own.
  EXPECT_EQ(DmDls_release(first), 2u);
  EXPECT_EQ(DmDls_release(second), 1u);
}

TEST(DmLoader, BrokenFilesAreReturnedAndNothingIsCached) {
  MemoryResolver files;
  // Three bytes are too few for even one chunk header. The file is found but cannot be parsed,
  // hence FILE_CORRUPT and not NOT_FOUND.
  files.put("broken.sty", Bytes{1, 2, 3});
  LoaderPtr loader   = makeLoader(files);
  DmReference broken = referenceTo("broken.sty", 3);
  DmStyle* style     = reinterpret_cast<DmStyle*>(1);
  EXPECT_EQ(DmLoader_getStyle(loader.get(), &broken, &style), DmResult_FILE_CORRUPT);
  EXPECT_EQ(style, nullptr);
  EXPECT_EQ(DmLoader_getStyle(loader.get(), &broken, &style), DmResult_FILE_CORRUPT);
  EXPECT_EQ(files.requests("broken.sty"), 2u) << "a failed load leaves no cache entry";
}

TEST(DmSegmentDownload, SecondDownloadIsSkipped) {
  LogCapture log;
  MemoryResolver files;
  files.put("one.sgt", segmentNaming("groove.sty", 0x50));
  files.put("groove.sty", plainStyle(0x50));
  // Without DmLoader_DOWNLOAD the segment arrives with its style unresolved, so the first explicit
  // call below does the real work.
  LoaderPtr loader = makeLoader(files);
  DmSegment* raw   = nullptr;
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "one.sgt", &raw), DmResult_SUCCESS);
  SegmentPtr segment(raw);
  EXPECT_EQ(DmSegment_download(raw, loader.get()), DmResult_SUCCESS);
  EXPECT_EQ(DmSegment_download(raw, loader.get()), DmResult_SUCCESS);
  // The log line is what proves the skip. The single request checked next would also hold if the
  // second download ran and found the style in the cache. The line uses the segment's title,
  // 'Theme', not its file name.
  EXPECT_TRUE(log.has(DmLogLevel_INFO, "DmSegment: Skipping download of segment Theme: Already downloaded"));
  EXPECT_EQ(files.requests("groove.sty"), 1u);
}

TEST(DmSegmentDownload, FailureStillMarksTheSegment) {
  MemoryResolver files;
  files.put("bad.sgt", segmentNaming("absent.sty", 0x51));
  LoaderPtr loader = makeLoader(files);
  DmSegment* raw   = nullptr;
  // Loading succeeds although the style is absent, because without automatic download the
  // reference is not followed.
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "bad.sgt", &raw), DmResult_SUCCESS);
  SegmentPtr segment(raw);
  EXPECT_EQ(DmSegment_download(raw, loader.get()), DmResult_NOT_FOUND);
  // The flag records that a download was attempted, not that it worked.
  EXPECT_TRUE(raw->downloaded);
}

struct BandDownloadCase {
  const char* what;
  // Validity bits decide whether the instrument is downloaded at all; the collection bits replace
  // the named file with gm.dls, gs.dls or xg.dls.
  uint32_t flags;
  const char* named;         // the file the reference names
  const char* expectedFile;  // the file asked for, or null when none is
  const char* report;        // an INFO or DEBUG line that must appear, or null
};

// The reference names own.dls in each case, so a request for another file can come only from the
// flags. Where both the GM and GS bits are set, gm.dls is asked for and gs.dls is not.
TEST(DmBandDownload, InstrumentsGoToTheirCollections) {
  const BandDownloadCase cases[] = {
      {"plain patch", DmInstrument_VALID_PATCH, "own.dls", "own.dls", nullptr},
      {"bank select only", DmInstrument_VALID_BANKSELECT, "own.dls", "own.dls", nullptr},
      {"no valid patch", DmInstrument_VALID_PAN, "own.dls", nullptr,
       "DmBand: Not downloading instrument 'Piano' without valid patch"},
      {"general MIDI", DmInstrument_VALID_PATCH | DmInstrument_GENERAL_MIDI, "own.dls", "gm.dls",
       "DmBand: Trying to download instrument 'Piano' from the general MIDI collection (gm.dls)"},
      {"Roland GS", DmInstrument_VALID_PATCH | DmInstrument_ROLAND_GS, "own.dls", "gs.dls",
       "DmBand: Trying to download instrument 'Piano' from the Roland GS collection (gs.dls)"},
      {"Yamaha XG", DmInstrument_VALID_PATCH | DmInstrument_YAMAHA_XG, "own.dls", "xg.dls",
       "DmBand: Trying to download instrument 'Piano' from the Yamaha XG collection (xg.dls)"},
      {"GM wins over GS", DmInstrument_VALID_PATCH | DmInstrument_GENERAL_MIDI | DmInstrument_ROLAND_GS,
       "own.dls", "gm.dls", nullptr},
  };
  // Log, files and loader are new for each case, so a collection cached by one case cannot hide a
  // request in the next.
  for (const BandDownloadCase& c : cases) {
    LogCapture log;
    MemoryResolver files;
    // The four collections are on offer each time, so a wrong choice shows up as a request for the
    // wrong file and not merely as a failed download.
    for (const char* name : {"own.dls", "gm.dls", "gs.dls", "xg.dls"})
      files.put(name, sineCollection({SineInstrument{}}, {SineWave{}}));
    LoaderPtr loader = makeLoader(files);
    InstrumentSpec piano;
    piano.flags = c.flags;
    ReferenceSpec ref;
    ref.guid         = guidBytes(0x70);
    ref.name         = u"Piano";
    ref.file         = std::u16string(c.named, c.named + std::strlen(c.named));
    piano.collection = ref;
    Bytes form       = bandForm({piano}, u"Band A");
    BandPtr band     = parseBand(form);
    ASSERT_NE(band, nullptr);
    // The case without a valid patch succeeds as well: passing over an instrument does not count
    // as a failure.
    EXPECT_EQ(DmBand_download(band.get(), loader.get()), DmResult_SUCCESS) << c.what;
    EXPECT_TRUE(log.has(DmLogLevel_INFO, "DmBand: Downloading instruments for band 'Band A'")) << c.what;
    for (const char* name : {"own.dls", "gm.dls", "gs.dls", "xg.dls"})
      EXPECT_EQ(files.requests(name),
                c.expectedFile != nullptr && std::string(name) == c.expectedFile ? 1u : 0u)
          << c.what << ": " << name;
    if (c.report != nullptr) {
      // The table does not say at which level a line is logged, so the counts of both levels are
      // added. The sum must be 1, which also rules out a repeated report.
      EXPECT_EQ(log.count(DmLogLevel_INFO, c.report) + log.count(DmLogLevel_DEBUG, c.report), 1u) << c.what;
    }
    // The instrument keeps the collection it was given. The log line names 'Sine', from the
    // collection, where the earlier reports name 'Piano', from the reference.
    if (c.expectedFile != nullptr) {
      EXPECT_NE(band->instruments[0].dls, nullptr) << c.what;
      EXPECT_TRUE(
          log.has(DmLogLevel_DEBUG, "DmBand: DLS instrument 'Sine' assigned to channel 0 for band 'Band A'"))
          << c.what;
    }
  }
}

TEST(DmBandDownload, LastRequestDecidesAndLoadedInstrumentsArePassedOver) {
  MemoryResolver files;
  files.put("have.dls", sineCollection({SineInstrument{}}, {SineWave{}}));
  LoaderPtr loader = makeLoader(files);
  // Sets a valid patch bit, without which the instrument would be passed over and no file would be
  // asked for.
  auto instrument  = [](const char16_t* file, uint8_t guid) {
    InstrumentSpec spec;
    spec.flags = DmInstrument_VALID_PATCH;
    ReferenceSpec ref;
    ref.guid        = guidBytes(guid);
    ref.file        = file;
    spec.collection = ref;
    return spec;
  };
  Bytes failFirst =
      bandForm({instrument(u"gone.dls", 1), instrument(u"gone.dls", 2), instrument(u"have.dls", 0x70)});
  Bytes failLast = bandForm({instrument(u"have.dls", 0x70), instrument(u"gone.dls", 1)});
  BandPtr a = parseBand(failFirst), b = parseBand(failLast);
  // The requests end in failure, failure, success, and the band's result is that of the last one.
  EXPECT_EQ(DmBand_download(a.get(), loader.get()), DmResult_SUCCESS);
  EXPECT_EQ(files.requests("gone.dls"), 2u) << "a failure does not stop the others";
  // Here the cached collection succeeds first and the missing one fails last, so the order alone
  // turns the result into NOT_FOUND.
  EXPECT_EQ(DmBand_download(b.get(), loader.get()), DmResult_NOT_FOUND);
  EXPECT_EQ(files.requests("have.dls"), 1u) << "the second band found the collection in the cache";

  // Downloading the first band again asks only for what is still missing; the loaded third one is
  // passed over, so the last request made is a failing one.
  EXPECT_EQ(DmBand_download(a.get(), loader.get()), DmResult_NOT_FOUND);
  // Two requests came from the first download of band a, one from band b and two from the repeat:
  // 2 + 1 + 2 = 5. Failed loads are not cached, so each attempt asks again.
  EXPECT_EQ(files.requests("gone.dls"), 5u);
  EXPECT_EQ(files.requests("have.dls"), 1u);
}

// Every allocation of a loading with automatic download fails in turn: the result is an error or a
// complete segment, and nothing is left once the loader is gone.
TEST(DmLoader, AllocationFailuresLeaveNothingBehind) {
  Scene scene;
  buildScene(scene);
  MemoryResolver files;
  putScene(files, scene);
  LogCapture log(DmLogLevel_FATAL);
  // Runs one complete life of a loader with the given allocation made to fail; 0 stands for no
  // failure. The loader is destroyed when the lambda returns, so its caches are gone before the
  // caller counts blocks.
  auto load = [&](uint64_t failAt) {
    LoaderPtr loader = makeLoader(files, DmLoader_DOWNLOAD);
    DmSegment* raw   = nullptr;
    DmResult result;
    {
      // The failure covers the loading alone. Creating the loader before it and releasing the
      // segment and loader after it run with normal allocation.
      ScopedAllocationFailure failure(failAt);
      result = DmLoader_getSegment(loader.get(), "scene.sgt", &raw);
    }
    if (result != DmResult_SUCCESS) {
      EXPECT_EQ(raw, nullptr) << failAt;
    }
    if (raw != nullptr) DmSegment_release(raw);
  };
  uint64_t first = TestHeap::allocations();
  // The undisturbed run measures how many allocations there are to fail. Creating the loader lies
  // within the measured span, so the last values of n may reach past the loading and then fail
  // nothing.
  load(0);
  uint64_t used = TestHeap::allocations() - first;
  // Guards against a loop that tests next to nothing, for instance because the scene did not load.
  ASSERT_GT(used, 10u);
  for (uint64_t n = 1; n <= used; ++n) {
    // Taken anew for each n, so a block left behind by one failure is reported for that number and
    // not for those after it.
    int64_t before = TestHeap::liveBlocks();
    load(n);
    EXPECT_EQ(TestHeap::liveBlocks(), before) << "allocation " << n;
  }
}

}  // namespace
