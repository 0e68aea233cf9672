/*
 * Parses generated segment files and checks what is kept of their tracks: the header, style lists,
 * chord bodies and command records. The tests wrap chunks in a track, the track in a "trkl" list
 * and that list in a segment file, then look at the optional parts sttr, cord and cmnd. Record
 * sizes and counts are taken from the file, so several cases state sizes that are short, long or
 * zero, or a count that is far too large.
 */
#include "musicplayer/segment.h"
#include "dx8testutil.h"

#include <sonvek_kit/musicforms.h>

#include <gtest/gtest.h>

namespace {

using namespace sonvek_kit;
using dx8test::errorOf;
using dx8test::parse;

TEST(Dx8Segment, Errors) {
  ChordItem tooBig;
  tooBig.recordSize = 41;
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"a list as the file", list("DMSG", {}), "not a riff"},
      {"a list in trkl", segmentFile({list("trkl", {list("DMTK", {})})}), "not a riff"},
      {"a track of another form", segmentFile({list("trkl", {riff("DMTX", {})})}), "invalid track"},
      {"a chord record of 41 bytes", segmentFile({list("trkl", {track({chordTrackList({tooBig})})})}),
       "bad track chord"},
      {"a short track header", segmentFile({list("trkl", {riff("DMTK", {chunk("trkh", Bytes(31, 0))})})}),
       "read err"},
  };
  // The messages tell the levels apart: the container fails as "not a riff", its form as "invalid
  // track", and the contents with messages of their own.
  for (auto& c : cases) EXPECT_EQ(errorOf([&] { parse<Dx8::Segment>(c.file); }), c.message) << c.what;
}

// A track with none of the three parts still takes a slot and keeps its header, so a user of the
// track list has to test each part before reading it.
TEST(Dx8Segment, TracksWithoutTheKeptPartsAreEmpty) {
  EXPECT_TRUE(parse<Dx8::Segment>(segmentFile({segh(1, 768, 0, 0, 0, 0)})).track.empty());
  // A style file read as a segment has no track list.
  EXPECT_TRUE(parse<Dx8::Segment>(styleFile({styh(4, 4, 2, 100.0)})).track.empty());

  const Bytes band = bandForm({});
  const auto seg   = parse<Dx8::Segment>(segmentFile({list("trkl", {track({bandTrackForm({{0, band}})})})}));
  ASSERT_EQ(seg.track.size(), 1u);
  const Dx8::Track& t = seg.track[0];
  EXPECT_FALSE(t.sttr);
  EXPECT_FALSE(t.cord);
  EXPECT_FALSE(t.cmnd);
  EXPECT_EQ(t.head.dwGroup, 1u);
  // The first four bytes of the class id, 0x90 to 0x93, read as a little-endian number, so the
  // first byte is the lowest.
  EXPECT_EQ(t.head.guidClassID.Data1, 0x93929190u);
}

// Each chord body replaces the one before it as a whole, with name, time and subchords. Two
// subchords followed by one therefore leave one, not three.
TEST(Dx8Segment, ChordBodies) {
  ChordItem first;
  first.name      = u"First";
  first.subchords = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  ChordItem second;
  second.name      = u"Second";
  second.time      = 99;
  second.subchords = {{0x91, 0xAB5AB5, 0, 1, 2, 3}};
  const auto seg =
      parse<Dx8::Segment>(segmentFile({list("trkl", {track({chordTrackList({first, second})})})}));
  ASSERT_EQ(seg.track.size(), 1u);
  ASSERT_TRUE(seg.track[0].cord);
  const auto& cord = *seg.track[0].cord;
  EXPECT_EQ(std::u16string(cord.ioChord.wszName), u"Second");
  EXPECT_EQ(cord.ioChord.mtTime, 99u);
  ASSERT_EQ(cord.subchord.size(), 1u);
  EXPECT_EQ(cord.subchord[0].dwChordPattern, 0x91u);
  EXPECT_EQ(cord.subchord[0].dwScalePattern, 0xAB5AB5u);
  EXPECT_EQ(cord.subchord[0].bChordRoot, 2);
  EXPECT_EQ(cord.subchord[0].bScaleRoot, 3);

  // 20-byte records keep 18 and skip 2: the second record's fields land where they should.
  const auto firstOnly = parse<Dx8::Segment>(segmentFile({list("trkl", {track({chordTrackList({first})})})}));
  const auto& sub      = firstOnly.track[0].cord->subchord;
  ASSERT_EQ(sub.size(), 2u);
  // A reader that stepped by 18 bytes would start this record two bytes early and not find 7 here.
  EXPECT_EQ(sub[1].dwChordPattern, 7u);
  EXPECT_EQ(sub[1].bScaleRoot, 12);

  // A count the chunk cannot hold is refused before anything is allocated.
  ChordItem huge     = first;
  // At 20 bytes a record this count needs 5 * 2^32 bytes, which is 0 in 32-bit arithmetic. The
  // check against the bytes left must not be fooled by that overflow.
  huge.subchordCount = 0x40000000;
  EXPECT_EQ(
      errorOf([&] { parse<Dx8::Segment>(segmentFile({list("trkl", {track({chordTrackList({huge})})})})); }),
      "read err");
}

// The stored item size is the step from one record to the next. Size 12 leaves one byte to skip,
// and a tail of 5 is less than a record and is ignored. Size 8 ends after time (4), measure (2),
// beat (1) and command (1), so the last three fields stay 0.
TEST(Dx8Segment, CommandRecordSizes) {
  const std::vector<CommandItem> items{{10, 1, 2, 0, 50, 7, 1}, {20, 3, 4, 1, 60, 8, 2}};
  struct Case {
    uint32_t itemSize;
    size_t tail;
    size_t expected;
    bool lastThreeZero;
  } cases[] = {
      {11, 0, 2, false}, {12, 0, 2, false}, {12, 5, 2, false}, {8, 0, 2, true}, {0, 0, 0, false},
  };
  for (auto& c : cases) {
    Bytes cmnd = commandChunk(c.itemSize, items);
    // The chunk still holds 22 bytes after the zero size, so a loop that advances by the item size
    // would never end.
    if (c.itemSize == 0) cmnd = chunk("cmnd", Pack().u32(0).zeros(22));
    if (c.tail) {
      // Takes the data without its 8-byte header and wraps it again, so that the chunk's size
      // covers the tail.
      cmnd = chunk("cmnd", Pack().raw(Bytes(cmnd.begin() + 8, cmnd.end())).zeros(c.tail));
    }
    const auto seg = parse<Dx8::Segment>(segmentFile({list("trkl", {track({cmnd})})}));
    ASSERT_TRUE(seg.track[0].cmnd) << c.itemSize;
    const auto& cmds = seg.track[0].cmnd->commands;
    ASSERT_EQ(cmds.size(), c.expected) << c.itemSize;
    if (c.expected == 0) continue;
    // The second record is checked because a wrong step would still read the first one correctly.
    EXPECT_EQ(cmds[1].mtTime, 20u);
    EXPECT_EQ(cmds[1].wMeasure, 3u);
    EXPECT_EQ(cmds[1].bBeat, 4);
    EXPECT_EQ(cmds[1].bCommand, Dx8::DMUS_COMMANDT_FILL);
    EXPECT_EQ(cmds[1].bGrooveLevel, c.lastThreeZero ? 0 : 60);
    EXPECT_EQ(cmds[1].bGrooveRange, c.lastThreeZero ? 0 : 8);
    EXPECT_EQ(cmds[1].bRepeatMode, c.lastThreeZero ? 0 : 2);
  }
}

TEST(Dx8Segment, StyleListsReadStrfChildrenOnly) {
  ReferenceSpec a, b;
  a.file         = u"a.sty";
  b.file         = u"b.sty";
  Bytes sttr     = styleTrackList({{0, a}});
  const Bytes b2 = styleTrackList({{5, b}});
  // Between the two "strf" lists: a list of another type and a plain chunk.
  Bytes body(sttr.begin() + 12, sttr.end());
  // Each extra is right in one respect only: the first is a list but of another type, the second
  // has the id "strf" but is no list. Both the container and the type have to be checked to leave
  // them out.
  for (const Bytes& extra : {list("xxxx", {chunk("stmp", Pack().u32(1))}), chunk("strf", Bytes(4, 0))})
    body.insert(body.end(), extra.begin(), extra.end());
  // Skips the 12 bytes of list header and type so that only the children are joined; the list
  // built next gets a size that covers them all.
  body.insert(body.end(), b2.begin() + 12, b2.end());
  const Bytes lst = list("sttr", {body});
  const auto seg  = parse<Dx8::Segment>(segmentFile({list("trkl", {track({lst})})}));
  ASSERT_TRUE(seg.track[0].sttr);
  const auto& styles = seg.track[0].sttr->styles;
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].reference.file, u"a.sty");
  EXPECT_EQ(styles[1].reference.file, u"b.sty");
  EXPECT_EQ(styles[1].stmp, 5u);
}

}  // namespace
