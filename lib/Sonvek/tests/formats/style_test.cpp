/*
 * Builds style files in memory from the kit's chunk builders, parses them and compares the
 * resulting DmStyle with what was put in. The parse tests go through parseStyle, which can make a
 * chosen allocation fail and hands back an owning pointer even when the parse does not succeed.
 * Two tests also compare the heap's live block count before and after, so replaced arrays and
 * half-built parts, patterns and bands have to be freed. The last test covers the queries that
 * look up a part by id and count its usable variations.
 */
#include <sonvek/style.h>
#include <sonvek_kit/logcapture.h>
#include <sonvek_kit/musicforms.h>
#include <sonvek_kit/testheap.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace sonvek_kit;

// Drops the reference that DmStyle_create gave out, so a test that stops early at an ASSERT still
// releases its style.
struct StyleDeleter {
  void operator()(DmStyle* s) const { DmStyle_release(s); }
};
using StylePtr = std::unique_ptr<DmStyle, StyleDeleter>;

// `failing` counts allocations from the start of the parse: the style and the buffer are made
// before the failure is armed, so 1 hits the first allocation inside DmStyle_parse. The style is
// returned whatever the result, so that releasing it also covers what a failed parse left in it.
StylePtr parseStyle(const Bytes& file, DmResult expected = DmResult_SUCCESS, uint64_t failing = 0) {
  DmStyle* style = nullptr;
  // An EXPECT, because gtest's ASSERT macros only work in functions that return void.
  EXPECT_EQ(DmStyle_create(&style), DmResult_SUCCESS);
  void* buffer = dmBuffer(file.data(), file.size());
  ScopedAllocationFailure fail(failing);
  EXPECT_EQ(DmStyle_parse(style, buffer, file.size()), expected);
  return StylePtr(style);
}

TEST(DmStyleParse, HeaderPartsAndPatterns) {
  // Must exist before the parse, or the check for zero warnings at the end would miss what the
  // parser reports.
  LogCapture log;
  PartSpec part;
  part.beatsPerMeasure     = 3;
  part.beat                = 4;
  part.gridsPerBeat        = 4;
  part.variationChoices[0] = 0x0FFFFFFF;
  part.variationChoices[1] = 1;
  part.measures            = 2;
  part.playMode            = DmPlayMode_CHORD_ROOT | DmPlayMode_SCALE_INTERVALS;
  part.invertUpper         = 70;
  part.invertLower         = 50;
  NoteSpec note;
  note.gridStart   = 3;
  note.variation   = 0xFF;
  note.duration    = 384;
  note.timeOffset  = -6;
  note.musicValue  = 0x1234;
  note.velocity    = 100;
  note.timeRange   = 200;
  note.durRange    = 213;
  note.velRange    = 5;
  note.inversionId = 2;
  note.playMode    = DmPlayMode_NONE;
  CurveSpec curve{
      1, 2, 3, 4, -5, -6, 7, 8, DmCurveType_CONTROL_CHANGE, DmCurveShape_SINE, 11, DmCurveFlags_RESET};
  PartRefSpec ref;
  ref.logicalPartId   = 9;
  ref.variationLockId = 1;
  ref.subchordLevel   = 2;
  ref.priority        = 3;
  ref.randomVariation = 4;  // random row: kept as the file gives it
  Bytes file          = styleFile({
               styh(4, 4, 2, 95.5),
               chunk("guid", guidBytes(5)),
               chunk("vers", Pack().u32(3).u32(4)),
               unfo(u"Calm"),
               partList({prth(part), unfo(u"Bass"), noteChunk(24, {note}), curveChunk(32, {curve})}),
               patternList({ptnh(4, 4, 2, 10, 60, 1, 4), unfo(u"Fill"), rhtm({1, 2, 3}), partReference(ref, u"ref")}),
  });
  StylePtr style      = parseStyle(file);
  DmStyle* s          = style.get();
  EXPECT_EQ(s->time_signature.beats_per_measure, 4);
  EXPECT_EQ(s->time_signature.grids_per_beat, 2);
  // 95.5 has an exact binary form, so a plain equality check is enough.
  EXPECT_EQ(s->tempo, 95.5);
  EXPECT_STREQ(s->info.unam, "Calm");
  EXPECT_EQ(s->version.ms, 3u);
  ASSERT_EQ(s->parts.length, 1u);
  const DmPart& p = s->parts.data[0];
  EXPECT_STREQ(p.info.unam, "Bass");
  EXPECT_EQ(p.time_signature.beats_per_measure, 3);
  EXPECT_EQ(p.variation_choices[1], 1u);
  EXPECT_EQ(std::vector<uint8_t>(p.part_id.data, p.part_id.data + 16), guidBytes(0x40));
  EXPECT_EQ(p.length_measures, 2);
  EXPECT_EQ(p.play_mode_flags, DmPlayMode_CHORD_ROOT | DmPlayMode_SCALE_INTERVALS);
  EXPECT_EQ(p.invert_upper, 70);
  EXPECT_EQ(p.invert_lower, 50);
  ASSERT_EQ(p.note_count, 1u);
  const DmNote& n = p.notes[0];
  EXPECT_EQ(n.grid_start, 3u);
  EXPECT_EQ(n.variation, 0xFFu);
  EXPECT_EQ(n.duration, 384u);
  EXPECT_EQ(n.time_offset, -6);
  EXPECT_EQ(n.music_value, 0x1234);
  EXPECT_EQ(n.velocity, 100);
  // The two ranges are stored compressed: 200 expands to 190 + 10 * 5 = 240, and 213 to 300 + 1 *
  // 10 = 310. The velocity range below comes back as stored.
  EXPECT_EQ(n.time_range, 240u);
  EXPECT_EQ(n.duration_range, 310u);
  EXPECT_EQ(n.velocity_range, 5);
  EXPECT_EQ(n.inversion_id, 2);
  EXPECT_EQ(n.play_mode_flags, DmPlayMode_NONE);
  ASSERT_EQ(p.curve_count, 1u);
  // The CurveSpec above is filled by position: its fourth, sixth and eighth values return here as
  // 4, -6 and 8. The negative one shows that the sign survives.
  const DmCurve& c = p.curves[0];
  EXPECT_EQ(c.reset_duration, 4u);
  EXPECT_EQ(c.start_value, -6);
  EXPECT_EQ(c.reset_value, 8);
  EXPECT_EQ(c.event_type, DmCurveType_CONTROL_CHANGE);
  EXPECT_EQ(c.curve_shape, DmCurveShape_SINE);
  EXPECT_EQ(c.cc_data, 11);
  EXPECT_EQ(c.flags, DmCurveFlags_RESET);
  ASSERT_EQ(s->patterns.length, 1u);
  const DmPattern& pt = s->patterns.data[0];
  EXPECT_STREQ(pt.info.unam, "Fill");
  EXPECT_EQ(pt.groove_bottom, 10);
  EXPECT_EQ(pt.groove_top, 60);
  EXPECT_EQ(pt.embellishment, 1);
  EXPECT_EQ(pt.length_measures, 4);
  ASSERT_EQ(pt.rhythm_len, 3u);
  EXPECT_EQ(pt.rhythm[2], 3u);
  ASSERT_EQ(pt.parts.length, 1u);
  const DmPartReference& r = pt.parts.data[0];
  EXPECT_EQ(r.logical_part_id, 9);
  EXPECT_EQ(r.variation_lock_id, 1);
  EXPECT_EQ(r.subchord_level, 2);
  EXPECT_EQ(r.priority, 3);
  EXPECT_EQ(int(r.random_variation), 4);
  EXPECT_STREQ(r.info.unam, "ref");
  // Neither spec sets a part id, so both keep the kit's default and must match. The result has to
  // be the style's own array entry, not a copy.
  EXPECT_EQ(DmStyle_findPart(s, &pt.parts.data[0]), &s->parts.data[0]);
  // Only the prth record's later reserved bytes and each note's flags byte are left unread.
  EXPECT_EQ(log.count(DmLogLevel_WARN), 0u);
}

TEST(DmStyleParse, NoteRangesExpand) {
  // Pairs of stored byte and expanded value, chosen at both ends of each band. Up to 190 the value
  // is unchanged; up to 212 each step adds 5, as in 190 + 22 * 5 = 300; up to 232 each adds 10, as
  // in 300 + 20 * 10 = 500; above that each adds 50, as in 500 + 23 * 50 = 1650.
  const std::pair<uint8_t, uint32_t> cases[] = {{0, 0},     {190, 190}, {191, 195}, {200, 240}, {212, 300},
                                                {213, 310}, {232, 500}, {233, 550}, {255, 1650}};
  std::vector<NoteSpec> notes;
  for (const auto& [stored, _] : cases) {
    NoteSpec n;
    n.timeRange = stored;
    n.durRange  = stored;
    notes.push_back(n);
  }
  // The part list has no prth chunk, yet a part must still be created to hold the notes.
  StylePtr style  = parseStyle(styleFile({partList({noteChunk(23, notes)})}));
  const DmPart& p = style->parts.data[0];
  ASSERT_EQ(p.note_count, std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(p.notes[i].time_range, cases[i].second) << int(cases[i].first);
    EXPECT_EQ(p.notes[i].duration_range, cases[i].second) << int(cases[i].first);
  }
}

// The item size given in the chunk, not the size of the known fields, sets the distance between
// items. Sizes that fit no item give an empty array and still a successful parse.
TEST(DmStyleParse, ItemsStepByTheirSize) {
  struct Case {
    const char* what;
    Bytes chunk;
    uint32_t notes, curves;
  };
  NoteSpec a, b;
  a.gridStart        = 1;
  b.gridStart        = 2;
  // In the first case 2 * 24 = 48 bytes hold the notes and the 2 bytes left over must not become a
  // third. A size of 0 must neither divide by zero nor loop, and a size far above the 48 bytes
  // present must not be read at all.
  const Case cases[] = {
      {"M 24 over 50 bytes: two notes", noteChunk(24, {a, b}, 2), 2, 0},
      {"M 0", noteChunk(0, {}, 48), 0, 0},
      {"M beyond the bytes", noteChunk(0x7FFFFFFF, {}, 48), 0, 0},
      {"curves of 40 bytes", curveChunk(40, {CurveSpec{}, CurveSpec{}, CurveSpec{}}), 0, 3},
      {"curve M 0", curveChunk(0, {}), 0, 0},
  };
  for (const Case& c : cases) {
    StylePtr style  = parseStyle(styleFile({partList({c.chunk})}));
    const DmPart& p = style->parts.data[0];
    EXPECT_EQ(p.note_count, c.notes) << c.what;
    EXPECT_EQ(p.curve_count, c.curves) << c.what;
    // The count alone would also be right with a step of 23, so the second note's content is
    // checked as well.
    if (c.notes == 2) {
      EXPECT_EQ(p.notes[1].grid_start, 2u) << "the second note starts 24 bytes after the first";
    }
  }
}

TEST(DmStyleParse, ALaterNoteChunkReplacesTheEarlier) {
  NoteSpec first, second;
  first.gridStart  = 1;
  second.gridStart = 2;
  // Taken before the parse and compared after the inner scope has released the style, so an array
  // lost when the second chunk replaced it would show as an extra block.
  int64_t live     = TestHeap::liveBlocks();
  {
    StylePtr style =
        parseStyle(styleFile({partList({noteChunk(23, {first, first}), noteChunk(23, {second})})}));
    const DmPart& p = style->parts.data[0];
    ASSERT_EQ(p.note_count, 1u);
    EXPECT_EQ(p.notes[0].grid_start, 2u);
  }
  EXPECT_EQ(TestHeap::liveBlocks(), live) << "the earlier array is freed";
}

TEST(DmStyleParse, BandsInFileOrder) {
  InstrumentSpec one, two;
  one.patch      = 1;
  two.patch      = 2;
  StylePtr style = parseStyle(styleFile({bandForm({one}), bandForm({two})}));
  ASSERT_EQ(style->bands.length, 2u);
  EXPECT_EQ(style->bands.data[0]->instruments[0].patch, 1u);
  EXPECT_EQ(style->bands.data[1]->instruments[0].patch, 2u);
}

// Each case stops the parse at a different point. The return code must come through unchanged, and
// whatever was built but not yet attached to the style must be freed.
TEST(DmStyleParse, FailuresReturnTheirResultAndLeakNothing) {
  const Bytes brokenBand = bandForm({InstrumentSpec{}}, std::nullopt, {chunk("junk", {})});
  const Bytes part       = partList({noteChunk(23, {NoteSpec{}}), curveChunk(32, {CurveSpec{}})});
  const Bytes pattern    = patternList({rhtm({1}), partReference({})});
  struct Case {
    const char* what;
    Bytes file;
    uint64_t failing;
    DmResult result;
  };
  // The numbers follow the parser's order of allocation: for a part, the notes are 1, the curves 2
  // and the growth of the part list 3. Adding or moving an allocation in the parser shifts them,
  // and the case would then fail at another step than its label says.
  const Case cases[] = {
      {"a broken band", styleFile({brokenBand}), 0, DmResult_FILE_CORRUPT},
      {"band creation", styleFile({bandForm({})}), 1, DmResult_MEMORY_EXHAUSTED},
      {"band append", styleFile({bandForm({})}), 2, DmResult_MEMORY_EXHAUSTED},
      {"note array", styleFile({part}), 1, DmResult_MEMORY_EXHAUSTED},
      {"curve array after the notes", styleFile({part}), 2, DmResult_MEMORY_EXHAUSTED},
      {"part append", styleFile({part}), 3, DmResult_MEMORY_EXHAUSTED},
      {"rhythm", styleFile({pattern}), 1, DmResult_MEMORY_EXHAUSTED},
      {"part reference append", styleFile({pattern}), 2, DmResult_MEMORY_EXHAUSTED},
      {"pattern append", styleFile({pattern}), 3, DmResult_MEMORY_EXHAUSTED},
      {"unopenable", Bytes(4, 0), 0, DmResult_FILE_CORRUPT},
  };
  for (const Case& c : cases) {
    // Read anew for each case, so that one leak is reported only under its own label.
    int64_t live = TestHeap::liveBlocks();
    { StylePtr style = parseStyle(c.file, c.result, c.failing); }
    EXPECT_EQ(TestHeap::liveBlocks(), live) << c.what;
  }
}

TEST(DmStyleQueries, FindPartAndValidVariations) {
  PartSpec a, b;
  a.partId       = guidBytes(1);
  b.partId       = guidBytes(2);
  // The third part repeats the second one's id, so a search that kept the last match would return
  // index 2 instead of 1.
  StylePtr style = parseStyle(styleFile({partList({prth(a)}), partList({prth(b)}), partList({prth(b)})}));
  DmPartReference ref{};
  std::copy_n(guidBytes(2).begin(), 16, ref.part_id.data);
  EXPECT_EQ(DmStyle_findPart(style.get(), &ref), &style->parts.data[1]) << "the first match";
  std::copy_n(guidBytes(9).begin(), 16, ref.part_id.data);
  EXPECT_EQ(DmStyle_findPart(style.get(), &ref), nullptr);
  EXPECT_EQ(DmStyle_findPart(nullptr, &ref), nullptr);
  EXPECT_EQ(DmStyle_findPart(style.get(), nullptr), nullptr);

  struct Case {
    std::vector<uint32_t> leading;
    uint32_t count;
  };
  // Counting stops at the first entry whose low 28 bits are all zero. In the third case 0x10000000
  // has only a higher bit set, so the count ends at 2 and the 5 behind it is ignored.
  const Case cases[] = {
      {{}, 0},
      {{0xF0000000u}, 0},
      {{1, 0x0FFFFFFF, 0x10000000u, 5}, 2},
      {{1, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    // Zeroed, so the entries after the copied ones end the count.
    DmPart part{};
    std::copy(c.leading.begin(), c.leading.end(), part.variation_choices);
    EXPECT_EQ(DmPart_getValidVariationCount(&part), c.count);
  }
  // With no zero entry to stop at, the count must end at the array's bound.
  DmPart full{};
  std::fill(std::begin(full.variation_choices), std::end(full.variation_choices), 1u);
  EXPECT_EQ(DmPart_getValidVariationCount(&full), 32u);
  EXPECT_EQ(DmPart_getValidVariationCount(nullptr), 0u);
}

}  // namespace
