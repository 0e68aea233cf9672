/*
 * Builds DirectMusic style files in memory with the sonvek_kit chunk helpers, parses them as
 * Dx8::Style and compares the result with what was put in. The error cases expect an exact message
 * for a malformed file. The other tests go from the style down to its parts, patterns and bands,
 * then to single note and curve records, and last to the playing time of a pattern. They share no
 * state, since each one parses bytes it has built itself.
 */
#include "musicplayer/style.h"
#include "dx8testutil.h"

#include <sonvek_kit/musicforms.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace sonvek_kit;
using dx8test::errorOf;
using dx8test::parse;

// Gives the parsed form of the 16 bytes that guidBytes puts into a file, so an id written with a
// seed can be looked up with the same seed.
Dx8::GUID guidOf(uint8_t seed) {
  Dx8::GUID g;
  std::memcpy(&g, guidBytes(seed).data(), 16);
  return g;
}

TEST(Dx8Style, Errors) {
  InstrumentSpec piano;
  // A well-formed instrument comes first and the plain chunk second, so the error must come from
  // checking the later entries of the list as well as the first.
  const Bytes badBand = riff("DMBD", {list("lbil", {lbin(piano), chunk("bins", Bytes(40, 0))})});
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"a list as the file", list("DMST", {}), "not a riff"},
      {"another form", riff("DMSX", {}), "invalid track"},
      {"a plain chunk in a band's list", styleFile({badBand}), "not a band instrument"},
      {"a list of another type in a band's list",
       styleFile({riff("DMBD", {list("lbil", {list("lbix", {})})})}), "not a band instrument"},
      {"prth of 150 bytes", styleFile({partList({chunk("prth", Bytes(150, 0))})}), "read err"},
      {"styh of 11 bytes", styleFile({chunk("styh", Bytes(11, 0))}), "read err"},
      {"ptnh of 9 bytes", styleFile({patternList({chunk("ptnh", Bytes(9, 0))})}), "read err"},
      {"prfc of 17 bytes", styleFile({patternList({list("pref", {chunk("prfc", Bytes(17, 0))})})}),
       "read err"},
      {"bins of 33 bytes",
       styleFile({riff("DMBD", {list("lbil", {list("lbin", {chunk("bins", Bytes(33, 0))})})})}), "read err"},
  };
  for (auto& c : cases) EXPECT_EQ(errorOf([&] { parse<Dx8::Style>(c.file); }), c.message) << c.what;
  // A part reference needs both its container and its type: a riff typed "pref" and a list typed
  // "prex" fail with the same message. Parsing starts at the inner type here, with no style around
  // it.
  for (const Bytes& notRef : {riff("pref", {}), list("prex", {})})
    EXPECT_EQ(errorOf([&] { parse<Dx8::Pattern::PartRef>(notRef); }), "not a partref");
}

TEST(Dx8Style, PartsPatternsAndBands) {
  PartSpec part;
  part.variationChoices[3] = 0x1234;
  part.measures            = 2;
  part.playMode            = Dx8::DMUS_PLAYMODE_CHORD_ROOT;
  PartSpec twin            = part;
  twin.measures            = 7;  // same id as the first
  PartSpec other           = part;
  other.partId             = guidBytes(0x50);
  InstrumentSpec piano;
  piano.patch   = 0x000102;
  piano.channel = 5;
  piano.flags   = Dx8::DMUS_IO_INST_PAN | Dx8::DMUS_IO_INST_VOLUME;
  piano.pan     = 10;
  piano.volume  = 90;
  ReferenceSpec bank;
  bank.file        = u"bank.dls";
  piano.collection = bank;
  InstrumentSpec unused;
  // The "zzzz" list and the "unkn" chunk are there to be passed over: the file must still parse,
  // with three parts, one pattern and one band.
  const Bytes file = styleFile(
      {chunk("guid", guidBytes(9)), styh(3, 4, 4, 120.0), unfo(u"Calm"), bandForm({piano, unused}, u"Band"),
       partList({prth(part)}), partList({prth(twin)}), partList({prth(other)}),
       patternList({ptnh(4, 4, 2, 10, 90, Dx8::DMUS_EMBELLISHT_FILL, 2), unfo(u"Main"),
                    partReference({guidBytes(0x40), 5}, u"lead"), chunk("rhtm", Pack().u32(1))}),
       list("zzzz", {}), chunk("unkn", Bytes(3, 0))});
  const auto st = parse<Dx8::Style>(file);
  EXPECT_EQ(st.guid, guidOf(9));
  EXPECT_EQ(st.styh.timeSig.bBeatsPerMeasure, 3);
  EXPECT_EQ(st.styh.timeSig.wGridsPerBeat, 4);
  EXPECT_EQ(double(st.styh.dblTempo), 120.0);
  ASSERT_EQ(st.parts.size(), 3u);
  EXPECT_EQ(st.parts[0].header.dwVariationChoices[3], 0x1234u);
  EXPECT_EQ(st.parts[0].header.wNbrMeasures, 2u);
  EXPECT_EQ(st.parts[0].header.bPlayModeFlags, Dx8::DMUS_PLAYMODE_CHORD_ROOT);
  // Parts that share an id all stay in the list, in file order, and the lookup returns the first
  // of them. The twin with 7 measures is therefore never the answer, and an id that no part has
  // gives null.
  EXPECT_EQ(st.findPart(guidOf(0x40)), &st.parts[0]);
  EXPECT_EQ(st.findPart(guidOf(0x50)), &st.parts[2]);
  EXPECT_EQ(st.findPart(guidOf(0x60)), nullptr);

  ASSERT_EQ(st.patterns.size(), 1u);
  const auto& p = st.patterns[0];
  EXPECT_EQ(p.info.unam, u"Main");
  EXPECT_EQ(p.header.bGrooveBottom, 10);
  EXPECT_EQ(p.header.bGrooveTop, 90);
  EXPECT_EQ(p.header.wEmbellishment, Dx8::DMUS_EMBELLISHT_FILL);
  ASSERT_EQ(p.partref.size(), 1u);
  EXPECT_EQ(p.partref[0].io.guidPartID, guidOf(0x40));
  EXPECT_EQ(p.partref[0].io.wLogicalPartID, 5u);
  EXPECT_EQ(p.partref[0].unfo.unam, u"lead");

  ASSERT_EQ(st.band.size(), 1u);
  EXPECT_EQ(st.band[0].info.unam, u"Band");
  ASSERT_EQ(st.band[0].intrument.size(), 2u);
  const auto& ins = st.band[0].intrument[0];
  EXPECT_EQ(ins.header.dwPatch, 0x102u);
  EXPECT_EQ(ins.header.dwPChannel, 5u);
  // The pan and volume flags set on the spec above, combined into one value.
  EXPECT_EQ(uint32_t(ins.header.dwFlags), 0x60u);
  EXPECT_EQ(ins.header.bPan, 10);
  EXPECT_EQ(ins.header.bVolume, 90);
  EXPECT_EQ(ins.reference.file, u"bank.dls");
  EXPECT_TRUE(st.band[0].intrument[1].reference.file.empty());

  // No "pttn" lists, no patterns, whatever parts there are.
  EXPECT_TRUE(parse<Dx8::Style>(styleFile({partList({prth(part)})})).patterns.empty());
}

TEST(Dx8Style, NoteAndCurveRecordSizes) {
  // The second record holds a different number in each field, so a reader that is off by some
  // bytes, or that mixes up two fields, shows in the checks below.
  const std::vector<NoteSpec> notes{{1, 2, 3, -4, 0x0105, 100, 6, 7, 8, 9, 1, 2},
                                    {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 4, 8}};
  CurveSpec curve;
  curve.gridStart  = 3;
  curve.startValue = 10;
  curve.endValue   = 127;
  curve.eventType  = 4;
  curve.ccData     = 11;
  // itemSize is the stride stated in the chunk, and tail is the number of stray bytes after the
  // last record. A stride of 24 leaves one unknown byte per record to skip, a stride of 20 ends
  // before the last three one-byte fields, and a tail shorter than a record adds no note. A stride
  // of 0 must give no notes.
  struct Case {
    uint32_t itemSize;
    size_t tail;
    size_t expected;
    bool tailFieldsZero;
  } cases[] = {
      {23, 0, 2, false}, {24, 0, 2, false},  {24, 10, 2, false},
      {20, 0, 2, true},  {23, 22, 2, false}, {0, 0, 0, false},
  };
  for (auto& c : cases) {
    Bytes noteBytes = noteChunk(c.itemSize, c.itemSize ? notes : std::vector<NoteSpec>{}, c.tail);
    const auto st =
        parse<Dx8::Style>(styleFile({partList({prth(PartSpec()), noteBytes, curveChunk(32, {curve})})}));
    const auto& got = st.parts[0].notes;
    ASSERT_EQ(got.size(), c.expected) << c.itemSize;
    if (c.expected == 0) continue;
    // The checks look at the second record because its place depends on the stride: with 24-byte
    // records read at 23, it would begin one byte early.
    EXPECT_EQ(got[1].mtGridStart, 11u);
    EXPECT_EQ(got[1].nTimeOffset, 14);
    EXPECT_EQ(got[1].wMusicValue, 15u);
    EXPECT_EQ(got[1].bVelocity, 16);
    EXPECT_EQ(got[1].bInversionID, c.tailFieldsZero ? 0 : 20);
    EXPECT_EQ(got[1].bPlayModeFlags, c.tailFieldsZero ? 0 : 4);
    EXPECT_EQ(got[1].bNoteFlags, c.tailFieldsZero ? 0 : 8);
    ASSERT_EQ(st.parts[0].curves.size(), 1u);
    EXPECT_EQ(st.parts[0].curves[0].nEndValue, 127u);
    EXPECT_EQ(st.parts[0].curves[0].bCCData, Dx8::ExpressionCtl);
  }
  // Fewer bytes than one record after the size: no notes.
  EXPECT_TRUE(parse<Dx8::Style>(styleFile({partList({chunk("note", Pack().u32(23).zeros(22))})}))
                  .parts[0]
                  .notes.empty());
  // A second chunk replaces the first.
  const auto twice =
      parse<Dx8::Style>(styleFile({partList({noteChunk(23, notes), noteChunk(23, {notes[1]}),
                                             curveChunk(32, {curve, curve}), curveChunk(32, {curve})})}));
  // Appending would give three notes, the first with grid start 1. One note with grid start 11 is
  // the content of the second chunk alone.
  ASSERT_EQ(twice.parts[0].notes.size(), 1u);
  EXPECT_EQ(twice.parts[0].notes[0].mtGridStart, 11u);
  EXPECT_EQ(twice.parts[0].curves.size(), 1u);
}

// The length is the quarter in ms times 4, times beats and measures, divided by the beat unit: for
// 6/8 at 100 that is 600 * 4 * 6 / 8 = 1800. The huge case fits multiplying before dividing:
// 4294967295 * 16 wraps to 4294967280, and a quarter of that is 1073741820.
TEST(Dx8Pattern, TimeLength) {
  struct Case {
    double tempo;
    uint8_t beats, beat;
    uint16_t measures;
    uint32_t expected;
  } cases[] = {
      {100, 4, 4, 2, 4800},
      {120, 3, 4, 4, 6000},
      {70, 4, 4, 1, 857 * 4},
      {100, 6, 8, 1, 1800},
      {100, 4, 0, 2, 0},  // no beat unit: no length rather than a division by zero
      {0, 4, 4, 1, 2400},
      {-5, 4, 4, 1, 2400},
      {std::nan(""), 4, 4, 1, 2400},   // unusable tempos count as 100
      {1e-300, 4, 4, 1, 1073741820u},  // a huge quarter is held at the largest value, then wraps as u32
  };
  for (auto& c : cases) {
    // No style header is written, so the tempo can come only from the argument and the meter from
    // the pattern's own header.
    const auto st =
        parse<Dx8::Style>(styleFile({patternList({ptnh(c.beats, c.beat, 2, 0, 0, 0, c.measures)})}));
    EXPECT_EQ(st.patterns[0].timeLength(c.tempo), c.expected) << c.tempo << " " << int(c.beat);
  }
  EXPECT_EQ(Dx8::quarterNoteMs(100), 600u);
  EXPECT_EQ(Dx8::quarterNoteMs(120), 500u);
  // The quarter is made whole before it is multiplied: 60000 / 70 = 857.14 counts as 857, so four
  // beats last 3428 ms and the lost fractions do not add up.
  EXPECT_EQ(Dx8::quarterNoteMs(70), 857u);
}

}  // namespace
