/*
 * Parses segment files built by the kit and checks the header fields, the message list and the
 * queries on it. parseSegment creates a segment, feeds it a heap buffer that the parser takes
 * over, and returns it in an owning pointer that releases it with its messages. Messages stand in
 * the list in file order, track by track, and the tests index them that way. Damaged items or a
 * failed append cost messages, but the parse still succeeds; only a buffer that cannot be opened
 * fails it.
 */
#include <sonvek/segment.h>
#include <sonvek_kit/logcapture.h>
#include <sonvek_kit/musicforms.h>
#include <sonvek_kit/testheap.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace sonvek_kit;

struct SegmentDeleter {
  void operator()(DmSegment* s) const { DmSegment_release(s); }
};
using SegmentPtr = std::unique_ptr<DmSegment, SegmentDeleter>;

// Returns the segment after a failed parse too, so that it gets released. EXPECT is used because
// gtest's fatal assertions need a function returning void.
SegmentPtr parseSegment(const Bytes& file, DmResult expected = DmResult_SUCCESS) {
  DmSegment* segment = nullptr;
  EXPECT_EQ(DmSegment_create(&segment), DmResult_SUCCESS);
  EXPECT_EQ(DmSegment_parse(segment, dmBuffer(file.data(), file.size()), file.size()), expected);
  return SegmentPtr(segment);
}

// The index is not checked, so tests assert the list's length first. The reference is good only
// while the segment lives.
const DmMessage& at(const DmSegment* s, size_t i) {
  return s->messages.data[i];
}

TEST(DmSegmentParse, HeaderFieldsAndCommonChunks) {
  LogCapture log;
  // The last argument of segh adds 16 bytes that the reader does not know. They cause the one
  // warning expected below, so the other chunks must be read to their end.
  SegmentPtr s = parseSegment(
      segmentFile({segh(2, 3072, 10, 20, 0, DmResolve_BEAT | DmResolve_MARKER, 16),
                   chunk("guid", guidBytes(7)), chunk("vers", Pack().u32(1).u32(2)), unfo(u"Theme")}));
  EXPECT_EQ(s->repeats, 2u);
  EXPECT_EQ(s->length, 3072u);
  EXPECT_EQ(s->play_start, 10u);
  EXPECT_EQ(s->loop_start, 20u);
  EXPECT_EQ(s->loop_end, 0u) << "0 stands for the length";
  EXPECT_EQ(s->resolution, uint32_t(DmResolve_BEAT | DmResolve_MARKER));
  EXPECT_EQ(s->version.ls, 2u);
  EXPECT_STREQ(DmSegment_getName(s.get()), "Theme");
  // The getter returns a pointer into the segment, not a copy, so it must not outlive the segment.
  EXPECT_EQ(DmSegment_getGuid(s.get()), &s->guid);
  EXPECT_EQ(DmSegment_getRepeats(s.get()), 2u);
  ASSERT_EQ(log.count(DmLogLevel_WARN), 1u);
  EXPECT_TRUE(log.has(DmLogLevel_WARN, "DmRiff: Chunk segh:[] not fully parsed, 16 bytes remaining"));
  EXPECT_EQ(DmResolve_AFTER_PREPARE_TIME, 0x400);
  EXPECT_EQ(DmResolve_SEGMENT_END, 0x800000);
}

TEST(DmSegmentParse, TempoAndCommandItems) {
  LogCapture log;
  // Each command bends one or two fields: range 7 drops to the even 6, range 150 becomes 0, repeat
  // mode 9 falls back to RANDOM, and 5 is still a valid mode. The command number 200 passes
  // through unchecked.
  std::vector<CommandItem> commands(4);
  commands[0]             = {100, 2, 3, DmCommand_FILL, 50, 7, 1};
  commands[1].grooveRange = 150;
  commands[1].repeatMode  = 9;
  commands[2].command     = 200;  // kept as the file gives it
  commands[2].grooveRange = 100;
  commands[3].repeatMode  = 5;
  SegmentPtr s =
      parseSegment(segmentFile({list("trkl", {track({tempoChunk(16, {{0, 120.0}, {768, 60.0}}, 8)}),
                                              track({commandChunk(11, commands)})})}));
  // Two tempos come first, then four commands. The list is not sorted by time: the tempo at 768
  // stands before the command at 100.
  ASSERT_EQ(s->messages.length, 6u);
  EXPECT_EQ(at(s.get(), 0).type, DmMessage_TEMPO);
  EXPECT_EQ(at(s.get(), 0).tempo.tempo, 120.0);
  EXPECT_EQ(at(s.get(), 1).time, 768u);
  EXPECT_EQ(at(s.get(), 1).tempo.tempo, 60.0);
  const DmMessage_Command& c0 = at(s.get(), 2).command;
  EXPECT_EQ(c0.type, DmMessage_COMMAND);
  EXPECT_EQ(c0.time, 100u);
  EXPECT_EQ(c0.measure, 2);
  EXPECT_EQ(c0.beat, 3);
  EXPECT_EQ(c0.command, DmCommand_FILL);
  EXPECT_EQ(c0.groove_level, 50);
  EXPECT_EQ(c0.groove_range, 6) << "odd ranges are lowered by one";
  EXPECT_EQ(c0.repeat_mode, DmPatternSelect_REPEAT);
  EXPECT_EQ(at(s.get(), 3).command.groove_range, 0) << "above 100";
  EXPECT_EQ(at(s.get(), 3).command.repeat_mode, DmPatternSelect_RANDOM) << "6 or more";
  EXPECT_EQ(at(s.get(), 4).command.command, 200);
  EXPECT_EQ(at(s.get(), 4).command.groove_range, 100);
  EXPECT_EQ(at(s.get(), 5).command.repeat_mode, DmPatternSelect_RANDOM_ROW);
  EXPECT_EQ(log.count(DmLogLevel_WARN), 0u) << "the 8 bytes after the tempo items are skipped";
}

TEST(DmSegmentParse, ItemSizesOfZeroOrOverSizedHoldNothing) {
  struct Case {
    const char* what;
    Bytes chunk;
    size_t messages;
  };
  // An item size of 0 would never advance through the chunk, and one larger than the remaining
  // bytes holds no whole item. Both give no messages while the parse still succeeds.
  const Case cases[] = {
      {"tempo size 0", tempoChunk(0, {}, 40), 0},
      {"command size 0", commandChunk(0, {}), 0},
      {"tempo size beyond the bytes", tempoChunk(1000, {}, 40), 0},
      {"command size 0xFFFFFFFF", commandChunk(0xFFFFFFFFu, {}), 0},
      {"chord record size 0", chordTrackList({ChordItem{u"C", 0, 0, 0, 0, 0, {}, std::nullopt, 20}}), 0},
  };
  for (const Case& c : cases) {
    SegmentPtr s = parseSegment(segmentFile({list("trkl", {track({c.chunk})})}));
    EXPECT_EQ(s->messages.length, c.messages) << c.what;
  }
}

TEST(DmSegmentParse, ChordBodies) {
  LogCapture log;
  ChordItem major;
  major.name       = u"C\u00e4";
  major.time       = 384;
  major.measure    = 1;
  major.beat       = 2;
  major.flags      = 1;
  major.recordSize = 48;  // reading goes on at the record's start + S
  major.subchords  = {{0x91, 0xAB5AB5, 0xFFF, 1, 12, 0}};
  ChordItem many;
  many.name = std::u16string(16, u'\u00e9');  // 32 bytes of UTF-8: cut to 31, then to whole letters
  many.subchords.resize(5);
  // Numbering the levels 1 to 5 shows which sub-chords survive: the first four are kept, so the
  // last one has 4.
  for (uint32_t k = 0; k < 5; ++k) many.subchords[k].levels = k + 1;
  SegmentPtr s = parseSegment(segmentFile({list("trkl", {track({chordTrackList({major, many})})})}));
  ASSERT_EQ(s->messages.length, 2u);
  const DmMessage_Chord& c = at(s.get(), 0).chord;
  EXPECT_EQ(c.type, DmMessage_CHORD);
  EXPECT_STREQ(c.name, "C\xc3\xa4");
  EXPECT_EQ(c.time, 384u);
  EXPECT_EQ(c.measure, 1);
  EXPECT_EQ(c.beat, 2);
  EXPECT_TRUE(c.silent);
  ASSERT_EQ(c.subchord_count, 1u);
  EXPECT_EQ(c.subchords[0].chord_pattern, 0x91u);
  EXPECT_EQ(c.subchords[0].scale_pattern, 0xAB5AB5u);
  EXPECT_EQ(c.subchords[0].inversion_points, 0xFFFu);
  EXPECT_EQ(c.subchords[0].levels, 1u);
  EXPECT_EQ(c.subchords[0].chord_root, 12);
  // Reading this second chord correctly also proves that the reader went on at the record size of
  // the first.
  const DmMessage_Chord& m = at(s.get(), 1).chord;
  EXPECT_FALSE(m.silent);
  // The 16 letters take 32 bytes and the name keeps at most 31. The cut would split the last
  // letter, so 15 whole letters, 30 bytes, remain.
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "\xc3\xa9";
  EXPECT_EQ(std::string(m.name), fifteen);
  ASSERT_EQ(m.subchord_count, 4u);
  EXPECT_EQ(m.subchords[3].levels, 4u);
  EXPECT_TRUE(log.has(DmLogLevel_WARN,
                      "DmMessage: Chord message reports too many sub-chords: got 5, expected at maximum 4"));
}

TEST(DmSegmentParse, StyleAndBandItems) {
  ReferenceSpec style;
  style.name = u"Groove";
  style.file = u"groove.sty";
  InstrumentSpec piano;
  piano.patch  = 1;
  // The three band items lack, in turn, the header, the band form and any instruments. Each still
  // yields a message, so a band message may carry a null band.
  SegmentPtr s = parseSegment(segmentFile(
      {list("trkl", {track({styleTrackList({{1536, style}})}),
                     track({bandTrackForm(
                         {{std::nullopt, bandForm({piano})}, {768, std::nullopt}, {96, bandForm({})}})})})}));
  ASSERT_EQ(s->messages.length, 4u);
  const DmMessage_Style& st = at(s.get(), 0).style;
  EXPECT_EQ(st.type, DmMessage_STYLE);
  EXPECT_EQ(st.time, 1536u);
  EXPECT_STREQ(st.reference.file, "groove.sty");
  EXPECT_EQ(st.style, nullptr) << "no style until the download";
  const DmMessage_Band& b0 = at(s.get(), 1).band;
  EXPECT_EQ(b0.type, DmMessage_BAND);
  EXPECT_EQ(b0.time, 0u) << "no bdih";
  ASSERT_NE(b0.band, nullptr);
  ASSERT_EQ(b0.band->instruments_len, 1u);
  EXPECT_EQ(b0.band->instruments[0].patch, 1u);
  EXPECT_EQ(b0.band->reference_count, 1u) << "the message owns the only reference";
  EXPECT_EQ(at(s.get(), 2).band.time, 768u);
  EXPECT_EQ(at(s.get(), 2).band.band, nullptr) << "no DMBD";
  // The band at 96 follows the one at 768: file order again, not time order.
  EXPECT_EQ(at(s.get(), 3).band.time, 96u);
}

TEST(DmSegmentParse, ABrokenBandEndsItsTrackListOnly) {
  // The tempo at 90.0 was read before the broken band and stays. The one at 91.0 comes after it in
  // the same track list and is lost, which leaves two messages.
  Bytes brokenBand = bandForm({InstrumentSpec{}}, std::nullopt, {chunk("junk", {})});
  SegmentPtr s     = parseSegment(segmentFile(
          {list("trkl", {track({tempoChunk(16, {{0, 90.0}})}), track({bandTrackForm({{0, brokenBand}})}),
                         track({tempoChunk(16, {{10, 91.0}})})}),
           list("trkl", {track({tempoChunk(16, {{20, 92.0}})})})}));
  ASSERT_EQ(s->messages.length, 2u);
  EXPECT_EQ(at(s.get(), 0).tempo.tempo, 90.0);
  EXPECT_EQ(at(s.get(), 1).tempo.tempo, 92.0) << "the next top-level track list is read";
}

TEST(DmSegmentParse, AFailedAppendEndsItsTrackList) {
  // The list's first growth is the first allocation of the parse.
  Bytes file         = segmentFile({list("trkl", {track({tempoChunk(16, {{0, 90.0}})})}),
                                    list("trkl", {track({tempoChunk(16, {{5, 95.0}})})})});
  DmSegment* segment = nullptr;
  ASSERT_EQ(DmSegment_create(&segment), DmResult_SUCCESS);
  // The segment and the buffer are allocated before the failure is armed, so the first allocation
  // to fail belongs to the parse itself.
  void* buffer = dmBuffer(file.data(), file.size());
  {
    ScopedAllocationFailure fail(1);
    EXPECT_EQ(DmSegment_parse(segment, buffer, file.size()), DmResult_SUCCESS);
  }
  // The tempo at 90.0 is lost with its track list, while the second list finds memory again and
  // adds 95.0. The parse reports success all the same.
  ASSERT_EQ(segment->messages.length, 1u);
  EXPECT_EQ(segment->messages.data[0].tempo.tempo, 95.0);
  DmSegment_release(segment);
}

TEST(DmSegmentParse, UnopenableBufferIsFreedQuietly) {
  LogCapture log;
  int64_t live = TestHeap::liveBlocks();
  { SegmentPtr s = parseSegment(Bytes(8, 0), DmResult_FILE_CORRUPT); }
  // The inner braces have released the segment, so a block still alive here would be the buffer or
  // something the segment left behind.
  EXPECT_EQ(TestHeap::liveBlocks(), live);
  EXPECT_TRUE(log.lines().empty());
}

TEST(DmSegmentQueries, LengthFollowsTheTempoMessages) {
  struct Case {
    const char* what;
    std::vector<TempoItem> tempos;
    uint32_t length;
    double seconds;
  };
  // Tempo 120 runs 768 * 120 / 60 = 1536 ticks a second, so 3072 ticks take 2 s. Without a tempo
  // message 100 applies: 3072 / 1280 = 2.4 s. A change to 60 at tick 1536 gives 1 s for the first
  // half and 1536 / 768 = 2 s for the second.
  const Case cases[] = {
      {"tempo 120 from the start", {{0, 120.0}}, 3072, 2.0},
      {"default tempo", {}, 3072, 2.4},
      {"change half way", {{0, 120.0}, {1536, 60.0}}, 3072, 1.0 + 2.0},
      {"tempo after the end wraps the difference",
       {{4000, 120.0}},
       3072,
       4000 / 1280.0 + double(uint32_t(3072u - 4000u)) / 1536.0},
  };
  for (const Case& c : cases) {
    SegmentPtr s = parseSegment(
        segmentFile({segh(0, c.length, 0, 0, 0, 0), list("trkl", {track({tempoChunk(16, c.tempos)})})}));
    EXPECT_DOUBLE_EQ(DmSegment_getLength(s.get()), c.seconds) << c.what;
  }
}

// Each getter returns an empty value for a null segment and logs an error with its own name, which
// the loop builds from the list of calls.
TEST(DmSegmentQueries, NullIsReported) {
  LogCapture log;
  EXPECT_EQ(DmSegment_getGuid(nullptr), nullptr);
  EXPECT_EQ(DmSegment_getName(nullptr), nullptr);
  EXPECT_EQ(DmSegment_getLength(nullptr), 0.0);
  EXPECT_EQ(DmSegment_getRepeats(nullptr), 0u);
  for (const char* call :
       {"DmSegment_getGuid", "DmSegment_getName", "DmSegment_getLength", "DmSegment_getRepeats"})
    EXPECT_TRUE(log.has(DmLogLevel_ERROR, std::string("DmSegment: NULL passed to `") + call + "`")) << call;
}

}  // namespace
