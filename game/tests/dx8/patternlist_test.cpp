/*
 * Checks how a segment file and the styles it names are compiled into a pattern list, and how
 * patterns from such lists are gathered into music. The tests write generated banks, styles and
 * segments into a music folder, load them through a DirectMusic loader and compare the compiled
 * notes, curves, instruments and lengths. Loading a segment also resolves its styles and banks, so
 * those files have to be written before it. Expected times are in milliseconds; at tempo 100 a
 * quarter note lasts 600.
 */
#include "dx8testutil.h"
#include "musicplayer/directmusic.h"
#include "musicplayer/music.h"
#include "musicplayer/segment.h"
#include "themes.h"

#include <game_kit/dx8/musictree.h>
#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

namespace {

using namespace dx8test;
using namespace sonvek_kit;
using game_kit::MusicTree;

// One folder of music files and a loader over it.
struct Fixture {
  // Members are destroyed in reverse order, so the loader goes before the folder it was given.
  MusicTree tree;
  Dx8::DirectMusic dm;
  Fixture() { dm.addPath(tree.folders()[0]); }
  void put(const std::string& name, const Bytes& b) { tree.put(0, name, b); }
  Dx8::PatternList load(const Bytes& segment) {
    // Each call overwrites the same segment file, so a test that loads several lists needs each
    // one built from the contents written just before. An earlier result must not be handed back
    // for the same name.
    tree.put(0, "theme.sgt", segment);
    return dm.load(u"theme.sgt");
  }
};

TEST(Dx8PatternList, InstrumentsComeFromTheStylesBands) {
  Fixture f;
  f.put("bank.dls", smallBank());
  f.put("other.dls", smallBank(3));
  f.put("a.sty", styleWith(100, {patternPlaying(u"fromA", 1, {})}));
  // In an entry the flags say which of the last two numbers count, pan first and then volume. Key
  // 1 sets both flags, so 127 gives pan 127 / 127 = 1.0 and 0 gives volume 0.0. Key 2 is in both
  // bands; its later entry sets just the pan flag, so its volume stays 1.0 although the stored
  // number is 0.
  f.put("b.sty",
        styleWith(100,
                  {bandOf({{1, u"bank.dls", 0x10, Dx8::DMUS_IO_INST_VOLUME | Dx8::DMUS_IO_INST_PAN, 127, 0},
                           {2, u"bank.dls", 0x20, 0, 10, 10},
                           {3, u""}}),
                   bandOf({{2, u"other.dls", 0x30, Dx8::DMUS_IO_INST_PAN, 0, 0}}),
                   patternPlaying(u"fromB", 1, {}), patternPlaying(u"second", 1, {})}));
  // The segment's own band track plays no part.
  const Bytes bandTrack = track({bandTrackForm({{0, bandOf({{9, u"bank.dls"}})}})});
  const auto list       = f.load(segmentNaming({u"a.sty", u"b.sty"}, {bandTrack}));
  ASSERT_NE(list.style, nullptr);
  // Two is the count of b.sty alone. Merging in the pattern of a.sty would make three.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.intern->pptn[0].name, "fromB");  // the last style reference wins
  ASSERT_EQ(list.instruments.size(), 2u);
  const auto& one = list.instruments.at(1);
  EXPECT_EQ(one.volume, 0.0f);
  EXPECT_EQ(one.pan, 1.0f);
  EXPECT_EQ(one.dwPatch, 0x10u);
  const auto& two = list.instruments.at(2);  // the later band wins
  EXPECT_EQ(two.dwPatch, 0x30u);
  EXPECT_EQ(two.volume, 1.0f);
  EXPECT_EQ(two.pan, 0.0f);
  // Compares addresses: the instrument refers to the very collection the loader returns for that
  // file, not to a copy.
  EXPECT_EQ(two.dls, &f.dm.dlsCollection(u"other.dls"));
  EXPECT_EQ(list.instruments.count(3), 0u);
  EXPECT_EQ(list.instruments.count(9), 0u);

  // Without flags: full volume, centre.
  f.put("c.sty", styleWith(100, {bandOf({{4, u"bank.dls", 0, 0, 0, 0}})}));
  // Pan and volume are stored as 0 here, so reading them without looking at the flags would give
  // 0.0 for both.
  const auto c = f.load(segmentNaming({u"c.sty"}));
  EXPECT_EQ(c.instruments.at(4).volume, 1.0f);
  EXPECT_EQ(c.instruments.at(4).pan, 0.5f);
}

// The note and the curve get the same grid position and offset and must go through the same
// conversion, so they share one expected start time.
TEST(Dx8PatternList, TimingOfNotesAndCurves) {
  struct Case {
    const char* what;
    double tempo;
    // The note value of one beat, as in a time signature: 8 halves the beat to 300 ms at tempo
    // 100, and three grids then split it into steps of 100 ms.
    uint8_t beat;
    uint16_t grids;
    uint32_t gridStart, duration;
    int16_t offset;
    // The start is whole beats plus left-over grids plus the offset. With tempo 100, two grids a
    // beat and grid 5, that is 5 / 2 = 2 beats of 600 ms, one grid of 300 ms and -10, so 1490.
    // Durations are stored on the scale of tempo 100, so 768 becomes 768 * 100 / 120 = 640 at
    // tempo 120.
    uint64_t at, length;
  } cases[] = {
      {"tempo 100", 100, 4, 2, 5, 768, -10, 1490, 768},
      {"tempo 120", 120, 4, 2, 5, 768, 0, 1250, 640},
      {"eighth beats", 100, 8, 3, 4, 100, 5, 300 * 1 + 1 * 100 + 5, 100},
      {"an offset before the start wraps as 32 bits", 100, 4, 2, 0, 10, -1, 0xFFFFFFFFu, 10},
      {"a bad tempo counts as 100", -1, 4, 2, 5, 768, -10, 1490, 768},
  };
  for (auto& c : cases) {
    // A fresh folder and loader for each case, so that the s.sty of one tempo cannot be mixed up
    // with that of the next.
    Fixture f;
    f.put("bank.dls", smallBank());
    NoteSpec n;
    n.gridStart  = c.gridStart;
    n.duration   = c.duration;
    n.timeOffset = c.offset;
    n.musicValue = 0x3C;
    n.velocity   = 90;
    n.variation  = 3;
    CurveSpec cv;
    cv.gridStart  = c.gridStart;
    cv.duration   = c.duration;
    cv.timeOffset = c.offset;
    // Event type 4 marks a curve that is kept. With controller 11 it must come out as expression,
    // and its values are divided by 127, so 127 and 0 become 1.0 and 0.0.
    cv.eventType  = 4;
    cv.startValue = 127;
    cv.endValue   = 0;
    cv.ccData     = 11;
    cv.curveShape = 2;
    f.put("s.sty", styleWith(c.tempo, {bandOf({{7, u"bank.dls"}}), partOf(0x40, {n}, {cv}, c.beat, c.grids),
                                       patternPlaying(u"p", 2, {{0x40, 7}})}));
    const auto list = f.load(segmentNaming({u"s.sty"}));
    const auto& p   = list.intern->pptn[0];
    ASSERT_EQ(p.waves.size(), 1u) << c.what;
    EXPECT_EQ(p.waves[0].at, c.at) << c.what;
    EXPECT_EQ(p.waves[0].duration, c.length) << c.what;
    EXPECT_EQ(p.waves[0].note, 0x3C) << c.what;
    EXPECT_EQ(p.waves[0].velosity, 90) << c.what;
    EXPECT_EQ(p.waves[0].dwVariation, 3u) << c.what;
    // Notes point into the pattern's own instrument vector, so growing that vector after the notes
    // are linked would leave them dangling.
    EXPECT_EQ(p.waves[0].inst, &p.instruments[0]) << c.what;
    ASSERT_EQ(p.volume.size(), 1u) << c.what;
    EXPECT_EQ(p.volume[0].at, c.at) << c.what;
    EXPECT_EQ(p.volume[0].startV, 1.0f);
    EXPECT_EQ(p.volume[0].endV, 0.0f);
    EXPECT_EQ(p.volume[0].ctrl, Dx8::ExpressionCtl);
    EXPECT_EQ(p.volume[0].shape, Dx8::DMUS_CURVES_EXP);
    // The length does not follow the part's own beat: in the eighth-beat case it is still 2 * 4 *
    // 600 = 4800. The helper gets the raw tempo, so it has to treat -1 as 100 as well.
    EXPECT_EQ(p.timeTotal, 2u * 4 * Dx8::quarterNoteMs(c.tempo)) << c.what;
    EXPECT_EQ(p.instruments[0].key, 7u);
    EXPECT_EQ(p.instruments[0].dwVarCount, 2) << c.what;
    EXPECT_EQ(p.instruments[0].dwVariationChoices[1], 0xF0000000u);
  }
}

// Events of several parts merge into one timeline. A grid is 300 ms here, so grids 6, 0 and 2 of
// one part and grid 1 of the other come out sorted as 0, 300, 600 and 1800.
TEST(Dx8PatternList, OrderFiltersAndSilentParts) {
  Fixture f;
  f.put("bank.dls", smallBank());
  std::vector<NoteSpec> notes(3);
  notes[0].gridStart = 6;
  notes[1].gridStart = 0;
  notes[2].gridStart = 2;
  std::vector<CurveSpec> curves(5);
  // All five start with the kept type. Curves 2 and 4 then leave the range 0 to 127 and curve 3
  // changes its type, so two remain.
  for (auto& c : curves) c.eventType = 4;
  // Grid 4 is 1200 ms and the next curve's grid 1 is 300 ms, so these two must swap places when
  // compiled.
  curves[0].gridStart  = 4;
  curves[0].endValue   = 64;
  curves[1].gridStart  = 1;
  curves[2].startValue = 128;  // out of range
  curves[3].eventType  = 3;    // pitch bend: not kept
  curves[4].endValue   = 200;
  NoteSpec other;
  other.gridStart = 1;
  // Part 0x41 is linked to key 5, which the band lacks, and 0x99 is not in the style at all. Part
  // 0x43 has a beat value of 0, which must still load and give no notes.
  f.put(
      "s.sty",
      styleWith(100, {bandOf({{1, u"bank.dls"}}), partOf(0x40, notes, curves), partOf(0x41, {other}),
                      partOf(0x42, {}, {curves[0]}), partOf(0x43, {}, {}, 0, 2),
                      patternPlaying(u"main", 1, {{0x40, 1}, {0x41, 5}, {0x99, 1}}),
                      patternPlaying(u"curves", 3, {{0x42, 1}}), patternPlaying(u"nobeat", 1, {{0x43, 1}})}));
  const auto list = f.load(segmentNaming({u"s.sty"}));
  ASSERT_EQ(list.size(), 3u);
  const auto& main = list.intern->pptn[0];
  // Each part reference gets an instrument slot in reference order, even where the part or the
  // band entry is missing, so slot numbers match the references.
  ASSERT_EQ(main.instruments.size(), 3u);
  ASSERT_EQ(main.waves.size(), 4u);
  std::vector<uint64_t> at;
  for (auto& n : main.waves) at.push_back(n.at);
  EXPECT_EQ(at, (std::vector<uint64_t>{0, 300, 600, 1800}));
  // The note of the part without a band instrument is kept but points at a silent instrument.
  EXPECT_EQ(main.waves[1].inst, &main.instruments[1]);
  EXPECT_EQ(main.instruments[1].key, 0u);
  EXPECT_EQ(main.instruments[1].dwVarCount, 0);
  EXPECT_FALSE(main.instruments[1].font.hasNotes());
  EXPECT_EQ(main.instruments[2].key, 1u);  // a reference to a part the style lacks
  EXPECT_EQ(main.instruments[2].dwVarCount, 0);
  ASSERT_EQ(main.volume.size(), 2u);
  EXPECT_EQ(main.volume[0].at, 300u);
  EXPECT_EQ(main.volume[1].at, 1200u);
  EXPECT_EQ(main.volume[1].endV, 64.0f / 127.0f);
  EXPECT_EQ(main.timeTotal, 2400u);
  EXPECT_EQ(list.intern->pptn[1].volume.size(), 1u);
  EXPECT_EQ(list.intern->pptn[1].timeTotal, 0u);  // only curves: no length
  EXPECT_TRUE(list.intern->pptn[2].waves.empty());
}

TEST(Dx8PatternList, DiagnosticDumps) {
  Fixture f;
  f.put("bank.dls", smallBank());
  NoteSpec n;
  n.gridStart  = 2;
  n.duration   = 10;
  n.musicValue = 0x3C;
  n.velocity   = 80;
  CurveSpec cv;
  cv.eventType = 4;
  cv.ccData    = 7;
  f.put("s.sty", styleWith(100, {bandOf({{1, u"bank.dls"}}), partOf(0x40, {n}, {cv}),
                                 patternPlaying(u"main", 1, {{0x40, 1}}), patternPlaying(u"fill", 1, {})}));
  const auto list = f.load(segmentNaming({u"s.sty"}));
  // Created after the load, so that messages logged while loading stay out of the comparison.
  game_kit::LogCapture log;
  list.dbgDumpPatternList();
  list.dbgDump(0);
  list.dbgDump(9);  // no such pattern: nothing
  std::vector<std::string> text;
  for (auto& l : log.lines()) text.push_back(l.text);
  // Whole lines are compared, down to the space that ends the note line. Grid 2 starts at 2 * 300
  // = 600 and a duration of 10 ends the note at 610. The partid shown is the key the reference
  // uses, 1, not the part's own id 0x40.
  EXPECT_EQ(text, (std::vector<std::string>{"pattern: main", "pattern: fill", "---", "pattern: main 2400",
                                            "part: 0 ref partid=1",
                                            "  note:[C5 60] {600 - 610} vol = 1.000000 var=0 vel=80 ",
                                            "  curve:[ChannelVolume] 0 - 0 var=0"}));
}

// The four hex digits of a value are, from the top, octave, chord tone, scale steps and a signed
// shift in semitones. 0x0110 takes chord tone 1, which is 4, and goes one scale step up to 5.
// 0x0107 adds 7 semitones to the same tone and gives 11. 0x000F means -1, which is raised by an
// octave to 11.
TEST(Dx8PatternList, MusicValueToMidi) {
  Fixture f;
  const auto plain = f.load(segmentNaming({}));
  ChordItem minor;
  // Replaces the default chord, whose tones in the table below are 0, 4, 7 and 11.
  minor.subchords = {{0x89, 0xAB5AB5, 0, 1, 0, 0}};  // root, minor third, fifth
  // The root sits in the top byte of the chord header, so 0x02000000 moves each tone up by two
  // semitones, for example 4 to 6.
  const Bytes keyRoot2 =
      track({list("cord", {chunk("crdh", Pack().u32(0x02000000)), chordBody(ChordItem())})});
  const auto rooted    = f.load(segmentNaming({}, {keyRoot2}));
  const auto withMinor = f.load(segmentNaming({}, {track({chordTrackList({minor})})}));
  struct Case {
    const Dx8::PatternList* list;
    uint16_t value;
    uint8_t key;
  } cases[] = {
      {&plain, 0x0000, 0},     {&plain, 0x0100, 4},     {&plain, 0x0200, 7},  {&rooted, 0x0000, 2},
      {&rooted, 0x0100, 6},    {&rooted, 0x0200, 9},    {&plain, 0x0300, 11}, {&plain, 0x0110, 5},
      {&plain, 0x0120, 7},     {&plain, 0x000F, 11},    {&plain, 0x0107, 11}, {&plain, 0x5000, 60},
      {&plain, 0xB07C, 116},  // 132 + 12 (7th scale tone) - 4 = 140: lowered to 128, then 116
      {&withMinor, 0x0100, 3}, {&withMinor, 0x0200, 7},
  };
  for (auto& c : cases) EXPECT_EQ(c.list->musicValueToMIDI(c.value), c.key) << std::hex << c.value;
  // The empty chord body's subchords are none: the defaults apply.
  EXPECT_EQ(rooted.cordHeader, 0x02000000u);
}

TEST(Dx8PatternList, GroovesAndMusic) {
  Fixture f;
  f.put("bank.dls", smallBank());
  NoteSpec n;
  f.put("s.sty",
        styleWith(100, {bandOf({{1, u"bank.dls"}}), partOf(0x40, {n}), patternPlaying(u"a", 1, {{0x40, 1}}),
                        patternPlaying(u"b", 2, {{0x40, 1}})}));
  // Only the two groove commands are kept; the fill between them is dropped. They stay in stored
  // order, 3072 before 0, and are not sorted by time.
  const Bytes cmnd = track({commandChunk(11, {{3072, 4, 0, Dx8::DMUS_COMMANDT_GROOVE, 50, 7, 0},
                                              {100, 0, 0, Dx8::DMUS_COMMANDT_FILL, 60, 0, 0},
                                              {0, 0, 0, Dx8::DMUS_COMMANDT_GROOVE, 20, 1, 0}})});
  auto first       = f.load(segmentNaming({u"s.sty"}, {cmnd}));
  auto second      = f.load(segmentNaming({u"s.sty"}));
  ASSERT_EQ(first.intern->groove.size(), 2u);
  EXPECT_EQ(first.intern->groove[0].at, 3072u);  // the music time as stored
  EXPECT_EQ(first.intern->groove[0].bGrooveLevel, 50);
  EXPECT_EQ(first.intern->groove[0].bGrooveRange, 7);
  EXPECT_EQ(first.intern->groove[1].bGrooveLevel, 20);

  Dx8::Music music;
  music.addPattern(first);
  EXPECT_EQ(music.impl->pptn.size(), 2u);
  // Pattern "a" has one measure, 4 * 600 = 2400, and "b" has two, 4800. Without an index the whole
  // list is added.
  EXPECT_EQ(music.impl->timeTotal, 2400u + 4800u);
  EXPECT_EQ(music.impl->groove.size(), 2u);
  // A mixer holding the data keeps its view; the music goes on with a copy.
  const auto held = music.impl;
  music.setVolume(0.25f);
  // Adds just pattern 1 of the list, 4800 ms long. As held still refers to the old data, the
  // change goes into a copy, which must carry over the volume set before.
  music.addPattern(second, 1);
  EXPECT_EQ(held->pptn.size(), 2u);
  EXPECT_EQ(held->timeTotal, 7200u);
  EXPECT_EQ(held->groove.size(), 2u);
  EXPECT_EQ(music.impl->pptn.size(), 3u);
  EXPECT_EQ(music.impl->timeTotal, 7200u + 4800u);
  EXPECT_TRUE(music.impl->groove.empty());  // the last list's grooves win
  EXPECT_EQ(music.impl->volume.load(), 0.25f);
  music.addPattern(second, 7);  // no such pattern
  EXPECT_EQ(music.impl->pptn.size(), 3u);

  // Compiled patterns outlive their list.
  const auto* pattern = music.impl->pptn[0].get();
  { Dx8::PatternList gone = std::move(first); }
  // The list was moved into an inner scope and destroyed there, so shared ownership through the
  // music data is what keeps the pattern alive. Its notes must still point at its own instruments
  // and not at storage that went with the list.
  EXPECT_EQ(pattern->name, "a");
  EXPECT_EQ(pattern->waves[0].inst, &pattern->instruments[0]);

  // A segment without a style compiles to nothing.
  const auto empty = f.load(segmentNaming({}));
  EXPECT_EQ(empty.size(), 0u);
  Dx8::Music silent;
  silent.addPattern(empty);
  EXPECT_EQ(silent.impl->timeTotal, 0u);
}

}  // namespace
