// Pattern playback: the choice of patterns, variations and sub-chords, music values, and the notes
// and curves a pattern generates. Styles are built in memory, record by record.
#include "playbacktesting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace playtest;

// Sixteen consecutive byte values starting at the seed, so seed 1 gives 1 to 16. Parts and
// references both build their ids here, which is how ref(1) finds part(1).
DmGuid guidOf(uint8_t seed) {
  DmGuid g{};
  for (int i = 0; i < 16; ++i) g.data[i] = uint8_t(i + seed);
  return g;
}

// Owns a style and fills it through the library's own lists. Its signature of four beats with two
// grid steps a beat makes a beat 768 ticks, a grid step 384 and a measure 3072; the times expected
// in the tests follow from these.
struct StyleBuilder {
  StylePtr style;
  StyleBuilder() {
    DmStyle* s = nullptr;
    DmStyle_create(&s);
    s->time_signature = DmTimeSignature{4, 4, 2};
    style.reset(s);
  }
  // A part whose notes and curves are copied into library storage.
  void part(uint8_t id, uint32_t variations, std::vector<DmNote> notes = {}, std::vector<DmCurve> curves = {},
            DmPlayModeFlags mode = DmPlayMode_FIXED) {
    DmPart p;
    DmPart_init(&p);
    p.part_id         = guidOf(id);
    p.time_signature  = DmTimeSignature{4, 4, 2};
    p.play_mode_flags = mode;
    // A nonzero choice makes the variation valid. With a count of 0 the part has none, and its
    // notes cannot sound.
    for (uint32_t v = 0; v < variations; ++v) p.variation_choices[v] = 1;
    p.note_count = uint32_t(notes.size());
    // Room for one element more keeps the size above zero, so an empty list still asks for a real
    // block.
    p.notes      = static_cast<DmNote*>(Dm_alloc(sizeof(DmNote) * (notes.size() + 1)));
    // The data pointer of an empty vector may be null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (!notes.empty()) std::memcpy(p.notes, notes.data(), sizeof(DmNote) * notes.size());
    p.curve_count = uint32_t(curves.size());
    p.curves      = static_cast<DmCurve*>(Dm_alloc(sizeof(DmCurve) * (curves.size() + 1)));
    if (!curves.empty()) std::memcpy(p.curves, curves.data(), sizeof(DmCurve) * curves.size());
    DmPartList_add(&style->parts, p);
  }
  // Returns the element stored in the style's list, not the local p. Adding another pattern may
  // move the list's storage, so use the reference before the next call.
  DmPattern& pattern(uint8_t bottom, uint8_t top, uint16_t embellishment, uint16_t measures,
                     std::vector<DmPartReference> references = {}, const char* name = "P") {
    DmPattern p;
    DmPattern_init(&p);
    p.info.unam       = const_cast<char*>(name);
    p.groove_bottom   = bottom;
    p.groove_top      = top;
    p.embellishment   = embellishment;
    p.length_measures = measures;
    for (const DmPartReference& r : references) DmPartReferenceList_add(&p.parts, r);
    DmPatternList_add(&style->patterns, p);
    return style->patterns.data[style->patterns.length - 1];
  }
};

// The part is found by guid, so a seed for which no part was added makes a reference that cannot
// be resolved.
DmPartReference ref(uint8_t part, uint16_t channel = 0, DmVariationType mode = DmVariation_SEQUENTIAL,
                    uint8_t lock = 0, uint8_t level = 0) {
  DmPartReference r;
  DmPartReference_init(&r);
  r.part_id           = guidOf(part);
  r.logical_part_id   = channel;
  r.random_variation  = mode;
  r.variation_lock_id = lock;
  r.subchord_level    = level;
  return r;
}

// In fixed mode the music value is the MIDI key itself, so no chord is needed. The default
// variation mask has its 32 bits set, which lets the note sound in whichever variation is chosen.
// The random ranges stay 0, so the times are exact.
DmNote fixedNote(uint32_t grid, uint8_t key, uint32_t variation = 0xFFFFFFFF, uint32_t duration = 100) {
  DmNote n{};
  n.grid_start      = grid;
  n.variation       = variation;
  n.duration        = duration;
  n.music_value     = key;
  n.velocity        = 100;
  n.play_mode_flags = DmPlayMode_FIXED;
  return n;
}

// Get copies the head and leaves it in place, so the pop is what moves the loop on. The queue is
// empty afterwards; a test that needs queue_length has to read it first.
std::vector<DmMessage> drain(DmMessageQueue* q) {
  std::vector<DmMessage> out;
  DmMessage m;
  while (DmMessageQueue_get(q, &m)) {
    out.push_back(m);
    DmMessageQueue_pop(q);
  }
  return out;
}

// Frees the queue when the scope ends, including when a failed ASSERT leaves the test early.
struct Queue {
  DmMessageQueue q{};
  Queue() { DmMessageQueue_init(&q); }
  ~Queue() { DmMessageQueue_free(&q); }
};

// One pattern of two measures that covers level 50 leaves the embellishment as the only thing that
// can decide. A groove wants 0. In the table BREAK accepts what FILL and INTRO accept together (1,
// 2 and 4), and END_AND_INTRO what FILL and END accept together (1, 4 and 8).
TEST(DmPatternChoice, CommandsMatchEmbellishmentFlags) {
  struct Case {
    DmCommandType command;
    uint16_t embellishment;
    bool eligible;
  };
  // Pattern bits: FILL 1, BREAK 2, INTRO 4, END 8, MOTIF 16.
  const Case cases[] = {
      {DmCommand_GROOVE, 0, true},         {DmCommand_GROOVE, 1, false},
      {DmCommand_FILL, 1, true},           {DmCommand_FILL, 4, true},
      {DmCommand_FILL, 2, false},          {DmCommand_FILL, 0, false},
      {DmCommand_INTRO, 2, true},          {DmCommand_INTRO, 4, true},
      {DmCommand_INTRO, 1, false},         {DmCommand_BREAK, 1, true},
      {DmCommand_BREAK, 2, true},          {DmCommand_BREAK, 4, true},
      {DmCommand_BREAK, 8, false},         {DmCommand_END, 8, true},
      {DmCommand_END, 4, false},           {DmCommand_END_AND_INTRO, 1, true},
      {DmCommand_END_AND_INTRO, 4, true},  {DmCommand_END_AND_INTRO, 8, true},
      {DmCommand_END_AND_INTRO, 2, false}, {DmCommand_FILL, 16, false},
  };
  for (const Case& c : cases) {
    StyleBuilder b;
    b.pattern(1, 100, c.embellishment, 2);
    ScriptedRandom random({0});
    EXPECT_EQ(DmStyle_getRandomPattern(b.style.get(), 50, c.command) != nullptr, c.eligible)
        << "command " << c.command << " pattern " << c.embellishment;
  }
}

TEST(DmPatternChoice, OneMeasureGrooveIsNeverChosen) {
  StyleBuilder b;
  b.pattern(1, 100, 0, 1);
  b.pattern(1, 100, 1, 1);
  // With two patterns in the style these numbers give both remainders, twice each. Neither may
  // lead to the short groove, and both must lead to the fill.
  for (uint32_t r : {0u, 1u, 2u, 3u}) {
    ScriptedRandom random({r});
    EXPECT_EQ(DmStyle_getRandomPattern(b.style.get(), 50, DmCommand_GROOVE), nullptr);
    EXPECT_EQ(DmStyle_getRandomPattern(b.style.get(), 50, DmCommand_FILL), &b.style->patterns.data[1])
        << "a one-measure fill is fine";
  }
}

// The groove ranges include their ends: 51 is the first level of High and one above the last of
// Low. The third pattern shows that a level inside its range is not enough without the right
// command.
TEST(DmPatternChoice, GrooveLevelChooses) {
  StyleBuilder b;
  b.pattern(1, 50, 0, 2, {}, "Low");
  b.pattern(51, 100, 0, 2, {}, "High");
  b.pattern(1, 100, 1, 2, {}, "Fill");
  // The numbers 0 to 5 give each remainder by the three patterns twice. Just one pattern is
  // eligible per call, so the choice has to come back to it whatever the remainder.
  for (uint32_t r = 0; r < 6; ++r) {
    ScriptedRandom random({r, r, r});
    EXPECT_STREQ(DmStyle_getRandomPattern(b.style.get(), 30, DmCommand_GROOVE)->info.unam, "Low");
    EXPECT_STREQ(DmStyle_getRandomPattern(b.style.get(), 51, DmCommand_GROOVE)->info.unam, "High");
    EXPECT_STREQ(DmStyle_getRandomPattern(b.style.get(), 30, DmCommand_FILL)->info.unam, "Fill");
  }
  ScriptedRandom random({0});
  EXPECT_EQ(DmStyle_getRandomPattern(b.style.get(), 0, DmCommand_GROOVE), nullptr) << "below every range";
}

TEST(DmPatternChoice, RandomIndexCountsEligiblePatterns) {
  StyleBuilder b;
  b.pattern(1, 10, 0, 2, {}, "First");  // not eligible at 50
  b.pattern(1, 100, 0, 2, {}, "Second");
  b.pattern(1, 100, 0, 2, {}, "Third");
  struct Case {
    uint32_t r;
    const char* expected;
  };
  // The results fit a remainder by the three patterns of the style, not by the two eligible ones.
  // 7 and 4 leave 1, which passes over Second and takes Third; 6, 0 and 0xFFFFFFFF leave 0 and
  // take Second. Dividing by two would give Second for 4.
  for (Case c : {Case{7, "Third"}, Case{6, "Second"}, Case{0, "Second"}, Case{4, "Third"},
                 Case{0xFFFFFFFF, "Second"}}) {
    ScriptedRandom random({c.r});
    EXPECT_STREQ(DmStyle_getRandomPattern(b.style.get(), 50, DmCommand_GROOVE)->info.unam, c.expected) << c.r;
  }
}

TEST(DmPatternChoice, RandomNumberIsDrawnEvenWithoutPatterns) {
  StyleBuilder b;
  ScriptedRandom random({1, 2});
  EXPECT_EQ(DmStyle_getRandomPattern(b.style.get(), 50, DmCommand_GROOVE), nullptr);
  // The number is consumed before the outcome is known, so a style without patterns moves the
  // random sequence on just as another style does.
  EXPECT_EQ(random.drawn(), 1u);
}

TEST(DmPatternChoice, PatternsWithoutMeasuresAreNotEligible) {
  StyleBuilder b;
  // A fill is used because a groove is also refused for having one measure or fewer. Here the
  // length of 0 is the sole reason, as such a pattern would end on the tick it starts.
  b.pattern(1, 100, 1, 0, {}, "Empty");
  b.style->info.unam = const_cast<char*>("S");
  LogCapture log;
  ScriptedRandom random({0});
  EXPECT_EQ(DmStyle_getRandomPattern(b.style.get(), 50, DmCommand_FILL), nullptr);
  // The second call repeats the refusal but must not repeat the warning, which is why the log is
  // counted after both.
  EXPECT_EQ(DmStyle_getRandomPattern(b.style.get(), 50, DmCommand_FILL), nullptr);
  EXPECT_EQ(log.count(DmLogLevel_WARN, "has patterns of 0 measures"), 1u) << "once per style";
}

TEST(DmPatternVariations, SequentialWalksTheValidVariations) {
  StyleBuilder b;
  // Each note has one bit of the variation mask. The bits 1, 2 and 4 belong to the three valid
  // variations; bit 8 belongs to a fourth that the part does not have, so key 66 must not sound.
  b.part(1, 3, {fixedNote(0, 60, 1), fixedNote(0, 62, 2), fixedNote(0, 64, 4), fixedNote(0, 66, 8)});
  DmPattern& pattern = b.pattern(1, 100, 0, 2, {ref(1)});
  DmMessage_Chord chord{};
  // The sequence number is taken modulo the valid variations: 0, 1 and 2 give keys 60, 62 and 64,
  // and 3 mod 3 = 0 starts again at 60.
  const uint8_t expected[] = {60, 62, 64, 60};
  for (uint32_t seq = 0; seq < 4; ++seq) {
    Queue q;
    ASSERT_EQ(DmPattern_generateMessages(&pattern, b.style.get(), &chord, 0, seq, &q.q), DmResult_SUCCESS);
    auto messages = drain(&q.q);
    // One note makes two messages, its start and its end. Four would mean that a second variation
    // had sounded.
    ASSERT_EQ(messages.size(), 2u) << seq;
    EXPECT_EQ(messages[0].note.note, expected[seq]) << seq;
  }
}

TEST(DmPatternVariations, LockIdSharesTheFirstNumber) {
  StyleBuilder b;
  b.part(1, 4, {fixedNote(0, 60, 1), fixedNote(0, 61, 2), fixedNote(0, 62, 4), fixedNote(0, 63, 8)});
  b.part(2, 3, {fixedNote(0, 70, 1), fixedNote(0, 71, 2), fixedNote(0, 72, 4)});
  DmPattern& pattern =
      b.pattern(1, 100, 0, 2, {ref(1, 0, DmVariation_RANDOM, 5), ref(2, 1, DmVariation_RANDOM, 5)});
  DmMessage_Chord chord{};
  // The spare 1 would also choose key 71, since 1 mod 3 and 7 mod 3 are both 1. The count of drawn
  // numbers is therefore what proves the sharing, not the keys.
  ScriptedRandom random({7, 1});
  Queue q;
  ASSERT_EQ(DmPattern_generateMessages(&pattern, b.style.get(), &chord, 0, 0, &q.q), DmResult_SUCCESS);
  EXPECT_EQ(random.drawn(), 1u) << "the second reference takes the locked number";
  std::vector<uint8_t> on;
  for (const DmMessage& m : drain(&q.q))
    if (m.note.on) on.push_back(m.note.note);
  // Both notes start on the same tick, and their order in the queue is not what is tested.
  std::sort(on.begin(), on.end());
  // 7 mod 4 = 3 for the first part, 7 mod 3 = 1 for the second.
  EXPECT_EQ(on, (std::vector<uint8_t>{63, 71}));
}

TEST(DmPatternVariations, UnresolvedReferencesAndEmptyPartsAreSkipped) {
  StyleBuilder b;
  b.part(1, 0, {fixedNote(0, 60)});
  b.part(2, 1, {fixedNote(0, 62)});
  // The first reference has no part and is reported; the second finds a part without variations
  // and is passed over; the third must still play. The note of part 1 has the full mask, so it
  // would sound if a variation were chosen for it.
  DmPattern& pattern = b.pattern(1, 100, 0, 2, {ref(9), ref(1), ref(2)});
  DmMessage_Chord chord{};
  LogCapture log;
  Queue q;
  ASSERT_EQ(DmPattern_generateMessages(&pattern, b.style.get(), &chord, 0, 0, &q.q), DmResult_SUCCESS);
  EXPECT_EQ(log.count(DmLogLevel_WARN, "DmPerformance: Part reference could not be resolved!"), 1u);
  auto messages = drain(&q.q);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].note.note, 62);
}

TEST(DmPatternVariations, SubChordChosenByLevel) {
  StyleBuilder b;
  // The music value stays 0, so the key depends on nothing but the root of the sub-chord that was
  // chosen.
  DmNote root{};
  root.variation       = 1;
  root.duration        = 10;
  root.play_mode_flags = DmPlayModeFlags(DmPlayMode_CHORD_ROOT | DmPlayMode_CHORD_INTERVALS);
  b.part(1, 1, {root});
  DmMessage_Chord chord{};
  // Four entries are filled in but three are counted. The fourth has root 19 and would give key 7,
  // which no case expects.
  chord.subchord_count    = 3;
  const uint8_t roots[]   = {12, 14, 16, 19};
  // The levels are masks in which bit n stands for level n: 1 is level 0, 2 is level 1, 6 is
  // levels 1 and 2, and 8 is level 3. Level 40 lies beyond a 32-bit mask and must take the first
  // sub-chord like another level without a match.
  const uint32_t levels[] = {1, 2, 6, 8};
  for (int i = 0; i < 4; ++i) {
    chord.subchords[i].chord_root = roots[i];
    chord.subchords[i].levels     = levels[i];
  }
  struct Case {
    uint8_t level;
    uint8_t key;
  };
  // Level 1 matches the second and third: the second wins. Level 3 matches only the fourth, which
  // lies beyond the count: the first is taken.
  // With CHORD_ROOT the key is the root an octave down.
  for (Case c : {Case{0, 0}, Case{1, 2}, Case{2, 4}, Case{3, 0}, Case{40, 0}}) {
    StyleBuilder local;
    local.part(1, 1, {root});
    // The level sits in the pattern's reference, so each case builds its own style.
    DmPattern& pattern = local.pattern(1, 100, 0, 2, {ref(1, 0, DmVariation_SEQUENTIAL, 0, c.level)});
    Queue q;
    ASSERT_EQ(DmPattern_generateMessages(&pattern, local.style.get(), &chord, 0, 0, &q.q), DmResult_SUCCESS);
    auto messages = drain(&q.q);
    ASSERT_EQ(messages.size(), 2u);
    // The key is the root less 12: level 1 takes root 14 and gives 2, level 2 takes 16 and gives
    // 4, and a fallback to root 12 gives 0.
    EXPECT_EQ(messages[0].note.note, c.key) << int(c.level);
  }
}

// A music value has four hex digits: octave, chord tone, scale steps and accidental. 0x4211 is
// octave 4 (48), the third chord tone (7), one scale step up to 9 and a semitone more: 48 + 9 + 1
// = 58.
TEST(DmMusicValue, ConvertsUnderChordAndScale) {
  const DmPlayModeFlags chordOnly = DmPlayMode_CHORD_INTERVALS;
  const DmPlayModeFlags scaleOnly = DmPlayMode_SCALE_INTERVALS;
  const DmPlayModeFlags both      = DmPlayModeFlags(DmPlayMode_CHORD_INTERVALS | DmPlayMode_SCALE_INTERVALS);
  const DmPlayModeFlags rooted    = DmPlayModeFlags(DmPlayMode_CHORD_ROOT | DmPlayMode_CHORD_INTERVALS);
  struct Case {
    DmPlayModeFlags mode;
    uint8_t chordRoot;
    uint16_t value;
    int expected;  // negative: fails
  };
  // The last two digits are signed. 0x200F is 24 - 1 = 23, and in 0x2090 the 9 means seven steps
  // down, a whole octave, so 24 becomes 12. 0x0300 asks a triad for a fourth tone and fails, while
  // by scale the same digit counts in thirds: six steps up, 11. 0xF000 lies outside the MIDI keys.
  const Case cases[] = {
      {chordOnly, 0, 0x0000, 0},  {chordOnly, 0, 0x0100, 4},
      {chordOnly, 0, 0x0200, 7},  {chordOnly, 0, 0x0010, 2},
      {chordOnly, 0, 0x3000, 36}, {chordOnly, 0, 0x0300, -1},
      {scaleOnly, 0, 0x0300, 11}, {both, 0, 0x4211, 58},
      {rooted, 12, 0x5000, 60},   {rooted, 14, 0x3100, 42},
      {chordOnly, 0, 0xF000, -1}, {chordOnly, 0, 0x200F, 23},
      {chordOnly, 0, 0x2090, 12}, {chordOnly, 0, 0xE000 | 0x3000, -1},
  };
  DmSubChord sub{};
  // Bit n stands for n semitones above the root: 0x91 has bits 0, 4 and 7, a major triad.
  sub.chord_pattern = 0x91;
  // The major scale, 0, 2, 4, 5, 7, 9 and 11, repeated over two octaves of 12 bits each.
  sub.scale_pattern = 0xAB5AB5;
  for (const Case& c : cases) {
    // The root counts only in the rooted cases, where the key is taken an octave down: root 14
    // with 0x3100 gives 36 + 14 - 12 + 4 = 42.
    sub.chord_root = c.chordRoot;
    int got        = DmPerformance_musicValueToMidi(sub, c.mode, c.value);
    // Failure is any negative result; the test does not fix which one.
    if (c.expected < 0)
      EXPECT_LT(got, 0) << std::hex << c.value;
    else
      EXPECT_EQ(got, c.expected) << std::hex << c.value;
  }
}

TEST(DmMusicValue, UnsupportedModesAreReported) {
  DmSubChord sub{};
  LogCapture log;
  EXPECT_LT(DmPerformance_musicValueToMidi(sub, DmPlayMode_KEY_ROOT, 0), 0);
  EXPECT_TRUE(
      log.has(DmLogLevel_DEBUG, "DmPerformance: DmPlayMode_KEY_ROOT requested but we don't support it"));
  // CHORD_ROOT says where to start but not how to count from there, so without one of the interval
  // modes the value cannot be converted.
  EXPECT_LT(DmPerformance_musicValueToMidi(sub, DmPlayMode_CHORD_ROOT, 0), 0);
  EXPECT_TRUE(
      log.has(DmLogLevel_DEBUG,
              "DmPerformance: Neither DmPlayMode_CHORD_INTERVALS, nor DmPlayMode_SCALE_INTERVALS requested"));
  // Zero patterns stand for the major scale and a single-tone chord.
  EXPECT_EQ(DmPerformance_musicValueToMidi(sub, DmPlayMode_SCALE_INTERVALS, 0x0020), 4);
  // With an empty chord pattern the first chord tone still exists and is the root itself.
  EXPECT_EQ(DmPerformance_musicValueToMidi(sub, DmPlayMode_CHORD_INTERVALS, 0x0000), 0);
}

TEST(DmMusicValue, ScaleFixup) {
  // Seven tones in each of the two octaves.
  EXPECT_EQ(bit_count(0xAB5AB5), 14);
  // A scale with enough tones keeps its lowest octave as it was given.
  EXPECT_EQ(fixup_scale(0xAB5AB5, 0) & 0xFFF, 0xAB5u);
  EXPECT_GE(fixup_scale(0xAB5AB5, 0), 0x1000000u) << "the upper bits are filled";
  // Four tones or fewer: the closest candidate takes over.
  EXPECT_EQ(fixup_scale(0x000091, 0) & 0xFFF, 0xAB5u) << "a triad falls back to the major scale";
  // No tones at all is the extreme case of too few, and it yields the major scale in both octaves.
  EXPECT_EQ(fixup_scale(0, 0) & 0xFFFFFF, 0xAB5AB5u);
}

TEST(DmPatternNotes, GridOffsetsAndRanges) {
  DmPart part;
  DmPart_init(&part);
  part.time_signature = DmTimeSignature{4, 4, 2};
  DmNote n            = fixedNote(2, 60, 1, 384);
  // The part borrows the local note and is not put in a style, since the test and not the library
  // owns that storage.
  part.notes          = &n;
  part.note_count     = 1;
  DmSubChord sub{};
  {
    Queue q;
    // The variation argument is a mask like the one in the note, here 1 against 1. Grid step 2 at
    // 384 ticks is 768, so the note starts at 3072 + 768 = 3840 and ends 384 ticks later, at 4224.
    ASSERT_EQ(DmPattern_generateNoteMessages(&part, sub, 3072, 1, 4, &q.q), DmResult_SUCCESS);
    auto m = drain(&q.q);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].note.on);
    EXPECT_EQ(m[0].time, 3840u);
    EXPECT_EQ(m[0].note.channel, 4u);
    EXPECT_FALSE(m[1].note.on);
    EXPECT_EQ(m[1].time, 4224u);
  }
  // The bounds below are those of a shift of 10 - (r mod 10) / 2 in whole numbers: 0 gives 10, 9
  // gives 6 and 123 gives 9. The note comes 6 to 10 ticks late and not early, since half of the
  // remainder is taken from the full range.
  n.time_range = 10;
  for (uint32_t r : {0u, 9u, 123u}) {
    ScriptedRandom random({r});
    Queue q;
    ASSERT_EQ(DmPattern_generateNoteMessages(&part, sub, 3072, 1, 0, &q.q), DmResult_SUCCESS);
    auto m = drain(&q.q);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_GE(m[0].time, 3846u);
    EXPECT_LE(m[0].time, 3850u);
    // The shift applies to the start, and the end is reckoned from it. Shifting the two separately
    // would change the length of the note.
    EXPECT_EQ(m[1].time - m[0].time, 384u) << "the duration stays";
  }
  {
    Queue q;
    // Mask 2 shares no bit with the note's 1, so nothing is queued and the call still succeeds.
    ASSERT_EQ(DmPattern_generateNoteMessages(&part, sub, 0, 2, 0, &q.q), DmResult_SUCCESS);
    EXPECT_EQ(q.q.queue_length, 0u) << "another variation";
  }
  part.notes = nullptr;
}

TEST(DmPatternNotes, UnconvertibleValuesAreReportedAndSkipped) {
  DmPart part;
  DmPart_init(&part);
  DmNote n             = fixedNote(0, 0, 1);
  // Asks for the fourth tone of a chord that has three. In decimal it is 768, the number that the
  // warning prints.
  n.music_value        = 0x0300;
  // A note without a mode of its own takes the part's, here chord intervals, which is what makes
  // the value impossible to convert.
  n.play_mode_flags    = DmPlayMode_NONE;
  part.play_mode_flags = DmPlayMode_CHORD_INTERVALS;
  part.notes           = &n;
  part.note_count      = 1;
  DmSubChord sub{};
  sub.chord_pattern = 0x91;
  LogCapture log;
  Queue q;
  // One note that cannot be converted does not fail the part, so the result is still success.
  ASSERT_EQ(DmPattern_generateNoteMessages(&part, sub, 0, 1, 0, &q.q), DmResult_SUCCESS);
  EXPECT_EQ(q.q.queue_length, 0u);
  EXPECT_TRUE(log.has(DmLogLevel_WARN, "DmPerformance: Unable to convert music value 768 to MIDI"));
  part.notes = nullptr;
}

// The curve belongs to variation mask 1, which the tests pass when they generate. Its start offset
// is 0, so it begins on its grid step.
DmCurve curve(DmCurveType type, int16_t from, int16_t to, uint32_t duration,
              DmCurveShape shape = DmCurveShape_LINEAR) {
  DmCurve c{};
  c.variation   = 1;
  c.event_type  = type;
  c.start_value = from;
  c.end_value   = to;
  c.duration    = duration;
  c.curve_shape = shape;
  return c;
}

TEST(DmPatternCurves, PitchBendAndControlSteps) {
  struct Case {
    const char* what;
    DmCurve curve;
    std::vector<std::pair<uint32_t, float>> expected;  // (tick after start, value)
  };
  DmCurve withReset  = curve(DmCurveType_CONTROL_CHANGE, 0, 127, 10);
  withReset.flags    = DmCurveFlags_RESET;
  // Curves are sampled at steps of 5 ticks, without the end tick: a duration of 10 gives 0 and 5,
  // and one of 4 is shorter than a step and gives nothing. Pitch bend leaves out unchanged values,
  // so the opening 0 is missing and INSTANT sends its 100 once. Controls are scaled from 0..127 to
  // 0..1 and do send the opening 0.
  const Case cases[] = {
      {"pitch bend", curve(DmCurveType_PITCH_BEND, 0, 100, 20), {{5, 25}, {10, 50}, {15, 75}}},
      {"control", curve(DmCurveType_CONTROL_CHANGE, 0, 127, 10), {{0, 0.0f}, {5, 0.5f}}},
      {"four ticks", curve(DmCurveType_CONTROL_CHANGE, 0, 127, 4), {}},
      {"instant", curve(DmCurveType_PITCH_BEND, 0, 100, 10, DmCurveShape_INSTANT), {{0, 100}}},
      {"control reset", withReset, {{0, 0.0f}, {5, 0.5f}}},
  };
  for (const Case& c : cases) {
    DmPart part;
    DmPart_init(&part);
    part.time_signature = DmTimeSignature{4, 4, 2};
    // A copy, because the table is const and the place on the grid is the same for each case: step
    // 2, which is 768 ticks after the start of 1000.
    DmCurve k           = c.curve;
    k.grid_start        = 2;
    k.cc_data           = 11;
    part.curves         = &k;
    part.curve_count    = 1;
    Queue q;
    ASSERT_EQ(DmPattern_generateCurveMessages(&part, 1000, 1, 3, &q.q), DmResult_SUCCESS) << c.what;
    auto m = drain(&q.q);
    ASSERT_EQ(m.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < m.size(); ++i) {
      EXPECT_EQ(m[i].time, 1000 + 768 + c.expected[i].first) << c.what;
      if (m[i].type == DmMessage_PITCH_BEND) {
        EXPECT_EQ(m[i].pitch_bend.value, int(c.expected[i].second)) << c.what;
        EXPECT_EQ(m[i].pitch_bend.channel, 3u);
      } else {
        ASSERT_EQ(m[i].type, DmMessage_CONTROL) << c.what;
        EXPECT_FLOAT_EQ(m[i].control.value, c.expected[i].second) << c.what;
        EXPECT_EQ(m[i].control.control, 11);
        // The reset flag of the curve must reach each control message made from it, and must stay
        // clear where the curve does not set it.
        EXPECT_EQ(m[i].control.reset, (k.flags & DmCurveFlags_RESET) != 0) << c.what;
      }
    }
    part.curves = nullptr;
  }
}

TEST(DmPatternCurves, ReportsAndShapes) {
  LogCapture log;
  // A start of -1 is below the controller range. The curve is dropped whole and not clamped, and
  // the call still succeeds.
  DmCurve bad = curve(DmCurveType_CONTROL_CHANGE, -1, 64, 100);
  Queue q;
  EXPECT_EQ(DmPattern_generateControlChangeCurve(&bad, 0, 0, &q.q), DmResult_SUCCESS);
  EXPECT_EQ(q.q.queue_length, 0u);
  EXPECT_TRUE(log.has(DmLogLevel_DEBUG, "DmPerformance: Curve is out-of-range"));

  DmPart part;
  DmPart_init(&part);
  // A curve type without an implementation is reported and passed over, so one such curve does not
  // stop the rest of the part.
  DmCurve pressure = curve(DmCurveType_MONO_AFTERTOUCH, 0, 100, 100);
  part.curves      = &pressure;
  part.curve_count = 1;
  EXPECT_EQ(DmPattern_generateCurveMessages(&part, 0, 1, 0, &q.q), DmResult_SUCCESS);
  EXPECT_TRUE(
      log.has(DmLogLevel_WARN, "DmPerformance: Curve type 5 not implemented (midi channel pressure)"));
  part.curves = nullptr;

  struct Shape {
    DmCurveShape shape;
    float phase, expected;
  };
  // Between 0 and 100 the value is 100 times the shaped phase. EXP takes the fourth power, 0.5 to
  // 0.0625; LOG the square root, 0.25 to 0.5; SINE rises through 0.5 at the middle. An unknown
  // shape stays at the start value, so 0.7 gives 0 and not 70.
  for (Shape s : {Shape{DmCurveShape_LINEAR, 0.25f, 25.0f}, Shape{DmCurveShape_INSTANT, 0.25f, 100.0f},
                  Shape{DmCurveShape_EXP, 0.5f, 6.25f}, Shape{DmCurveShape_LOG, 0.25f, 50.0f},
                  Shape{DmCurveShape_SINE, 0.5f, 50.0f}, Shape{DmCurveShape_SINE, 0.0f, 0.0f},
                  Shape{DmCurveShape(9), 0.7f, 0.0f}}) {
    DmCurve c = curve(DmCurveType_PITCH_BEND, 0, 100, 10, s.shape);
    EXPECT_NEAR(DmCurve_lerp(&c, s.phase), s.expected, 1e-3) << int(s.shape);
  }
}

TEST(DmPatternCurves, EndlessCurvesAreBounded) {
  // At one sample per 5 ticks this duration would ask for about 859 million messages.
  DmCurve endless = curve(DmCurveType_CONTROL_CHANGE, 0, 127, 0xFFFFFFFF);
  {
    Queue q;
    ASSERT_EQ(DmPattern_generateControlChangeCurve(&endless, 0, 0, &q.q), DmResult_SUCCESS);
    // The single curve has to stop by itself, since the call reports success. The lower bound
    // makes sure that it is cut short and not dropped.
    EXPECT_LE(q.q.queue_length, 65536u);
    EXPECT_GT(q.q.queue_length, 1000u);
  }
  DmPart part;
  DmPart_init(&part);
  // One such curve fits into the queue but three do not, so here the limit of the queue is reached
  // and not that of a single curve.
  DmCurve three[]  = {endless, endless, endless};
  part.curves      = three;
  part.curve_count = 3;
  LogCapture log;
  Queue q;
  EXPECT_EQ(DmPattern_generateCurveMessages(&part, 0, 1, 0, &q.q), DmResult_MEMORY_EXHAUSTED)
      << "a failed add ends the pattern's generation";
  // The messages queued before the limit stay there. The warning comes once and not for each
  // message refused.
  EXPECT_EQ(q.q.queue_length, 65536u);
  EXPECT_EQ(log.count(DmLogLevel_WARN, "the rest is dropped"), 1u);
  part.curves = nullptr;
}

TEST(DmPatternCurves, PatternGenerationStaysWithinThePattern) {
  // A curve running past its one-measure pattern is sampled up to the pattern's end.
  StyleBuilder b;
  // The duration of 20000 ticks is far longer than the 3072 of the one-measure pattern below,
  // which is a fill because a groove needs two measures.
  b.part(1, 1, {}, {curve(DmCurveType_CONTROL_CHANGE, 0, 127, 20000)});
  DmPattern& pattern = b.pattern(1, 100, 1, 1, {ref(1)});
  DmMessage_Chord chord{};
  Queue q;
  ASSERT_EQ(DmPattern_generateMessages(&pattern, b.style.get(), &chord, 1000, 0, &q.q), DmResult_SUCCESS);
  auto m = drain(&q.q);
  // Samples at 0, 5 and so on up to 3070 are 3070 / 5 + 1 = 615, and the next one, at 3075, would
  // lie past the end of the pattern at 3072.
  ASSERT_EQ(m.size(), 615u);
  EXPECT_EQ(m.back().time, 1000u + 3070u);

  // A style whose measure is one tick: a pattern of two such measures queues at most 1024 + 16.
  StyleBuilder tiny;
  tiny.style->time_signature = DmTimeSignature{0, 4, 2};
  // 600 notes make 1200 messages, a start and an end each, which is more than the 1040 allowed.
  tiny.part(1, 1, std::vector<DmNote>(600, fixedNote(0, 60, 1)));
  DmPattern& short_ = tiny.pattern(1, 100, 0, 2, {ref(1)});
  LogCapture log;
  Queue full;
  EXPECT_EQ(DmPattern_generateMessages(&short_, tiny.style.get(), &chord, 0, 0, &full.q),
            DmResult_MEMORY_EXHAUSTED);
  EXPECT_EQ(full.q.queue_length, 1040u);
  EXPECT_EQ(log.count(DmLogLevel_WARN, "the rest is dropped"), 1u);
}

// Applying commands through a performance.
struct Commanded {
  // The performance shares this very style, so a pattern that a test adds later through b is seen
  // by the performance as well.
  StyleBuilder b;
  PerformancePtr p = makePerformance();
  Commanded() {
    b.part(1, 1, {fixedNote(0, 60, 1)});
    b.pattern(1, 100, 0, 2, {ref(1)});
    // The performance holds a reference of its own. A test that takes the style away has to
    // release it first.
    p->style = DmStyle_retain(b.style.get());
  }
  DmMessage_Command command(DmCommandType type, uint8_t level, uint8_t range) {
    DmMessage_Command c{};
    c.type         = DmMessage_COMMAND;
    c.command      = uint8_t(type);
    c.groove_level = level;
    c.groove_range = range;
    return c;
  }
  // Returns a pointer into the control queue, or null when no command waits there. Copy the
  // message before the queue is cleared or changed.
  const DmMessage* queuedCommand() {
    for (uint64_t i = 0; i < p->control_queue.queue_length; ++i)
      if (p->control_queue.queue[i]->data.type == DmMessage_COMMAND) return &p->control_queue.queue[i]->data;
    return nullptr;
  }
};

TEST(DmPatternCommands, PatternQueuesItsSuccessorAndCountsVariations) {
  Commanded f;
  // One measure in, which is why the log speaks of measure 2.
  f.p->time = 3072;
  LogCapture log;
  DmMessage_Command c = f.command(DmCommand_GROOVE, 40, 0);
  DmPerformance_handleCommandMessage(f.p.get(), &c);
  EXPECT_TRUE(log.has(DmLogLevel_INFO, "DmPerformance: Playing pattern 'P' (measure 2, length 2)"));
  EXPECT_EQ(f.p->variation, 1u);
  const DmMessage* next = f.queuedCommand();
  ASSERT_NE(next, nullptr);
  // The successor falls due when this pattern ends: two measures of 3072 ticks after the start, at
  // 9216. It repeats the command and level, which is what keeps a groove going.
  EXPECT_EQ(next->time, 3072u + 6144u);
  EXPECT_EQ(next->command.command, DmCommand_GROOVE);
  EXPECT_EQ(next->command.groove_level, 40);
  // The one note of the pattern, as a start and an end.
  EXPECT_EQ(f.p->music_queue.queue_length, 2u);
}

TEST(DmPatternCommands, GrooveRangeClimbsToTheTop) {
  Commanded f;
  // Two numbers for each of the eleven commands handled below, the first and ten successors.
  ScriptedRandom random({0, 0, 9, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0});
  DmMessage_Command c = f.command(DmCommand_GROOVE, 40, 10);
  DmPerformance_handleCommandMessage(f.p.get(), &c);
  // The range is not spread around the level but raises it, by 10 less half of a remainder from 0
  // to 9, so by 6 to 10.
  EXPECT_EQ(f.p->groove, 50) << "40 + (10 - 0 / 2)";
  std::vector<int> levels{f.p->groove};
  for (int i = 0; i < 10; ++i) {
    const DmMessage* next = f.queuedCommand();
    ASSERT_NE(next, nullptr);
    // The successor carries the range on, and the level climbs from the one already raised, not
    // from the original 40.
    EXPECT_EQ(next->command.groove_range, 10);
    // The copy has to come before the clear, because next points into the queue. Without the
    // clear, queuedCommand could find the old successor instead of the new one.
    DmMessage_Command again = next->command;
    DmMessageQueue_clear(&f.p->control_queue);
    DmPerformance_handleCommandMessage(f.p.get(), &again);
    levels.push_back(f.p->groove);
  }
  for (size_t i = 1; i < levels.size(); ++i) {
    // Both bounds are capped at 100, where the level stays once it gets there.
    EXPECT_GE(levels[i], std::min(100, levels[i - 1] + 6)) << i;
    EXPECT_LE(levels[i], std::min(100, levels[i - 1] + 10)) << i;
  }
  // Even the slowest climb arrives in time: from 50 at 6 a step, 100 is reached in nine steps, and
  // there are ten.
  EXPECT_EQ(levels.back(), 100);
}

TEST(DmPatternCommands, NoPatternMeansSilence) {
  Commanded f;
  LogCapture log;
  // The one pattern is a groove for levels 1 to 100, so neither its embellishment nor its range
  // suits a fill at level 0.
  DmMessage_Command fill = f.command(DmCommand_FILL, 0, 0);
  DmPerformance_handleCommandMessage(f.p.get(), &fill);
  EXPECT_TRUE(log.has(DmLogLevel_INFO, "DmPerformance: No suitable pattern found. Silence ensues ..."));
  // Without a pattern there is no length from which to time a successor, so the chain of commands
  // ends here.
  EXPECT_EQ(f.queuedCommand(), nullptr);

  DmMessage_Command both = f.command(DmCommand_END_AND_INTRO, 0, 0);
  DmPerformance_handleCommandMessage(f.p.get(), &both);
  EXPECT_TRUE(log.has(DmLogLevel_WARN, "DmPerformance: Command message with command 5 not implemented"));

  // Gives back the reference taken in the fixture. The pointer is then cleared so that the
  // performance does not release it a second time.
  DmStyle_release(f.p->style);
  f.p->style           = nullptr;
  DmMessage_Command gr = f.command(DmCommand_GROOVE, 50, 0);
  DmPerformance_handleCommandMessage(f.p.get(), &gr);
  // The fill, the combined command and the groove without a style make three. The command reported
  // as not implemented still goes through the choice of a pattern.
  EXPECT_EQ(log.count(DmLogLevel_INFO, "Silence ensues"), 3u) << "no style: as one without patterns";
}

TEST(DmPatternCommands, CommandBytesBeyondTheKnownOnesAreMatchedByTheirBits) {
  Commanded f;
  // 15 is 1 + 2 + 4 + 8, fill, break, intro and end together.
  f.b.pattern(1, 100, 15, 2, {ref(1)}, "Every embellishment");
  DmMessage_Command c = f.command(DmCommand_GROOVE, 40, 0);
  c.command           = 255;  // as a segment file may hold it
  LogCapture log;
  // A 0 takes the first eligible pattern. That this is the second in the style shows that the
  // plain groove pattern does not suit command 255.
  ScriptedRandom random({0});
  DmPerformance_handleCommandMessage(f.p.get(), &c);
  EXPECT_TRUE(
      log.has(DmLogLevel_INFO, "DmPerformance: Playing pattern 'Every embellishment' (measure 1, length 2)"));
}

TEST(DmPatternCommands, NewPatternDropsThePendingNotes) {
  Commanded f;
  DmMessage stale{};
  stale.note.type = DmMessage_NOTE;
  // Tick 99999 is far beyond the 6144 ticks of the pattern, so this note cannot be mistaken for
  // one that the pattern generates.
  DmMessageQueue_add(&f.p->music_queue, &stale, 99999, DmQueueConflict_APPEND);
  DmMessage_Command c = f.command(DmCommand_GROOVE, 40, 0);
  DmPerformance_handleCommandMessage(f.p.get(), &c);
  // What remains in the queue comes from the new pattern; the old note would otherwise sound in
  // the middle of a later one.
  for (const DmMessage& m : drain(&f.p->music_queue)) EXPECT_LT(m.time, 99999u);
}

}  // namespace
