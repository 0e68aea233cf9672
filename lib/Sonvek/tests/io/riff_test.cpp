/*
 * Feeds hand-built RIFF images, some intact and some with wrong sizes, to the DmRiff reader and
 * checks what it returns, where its cursor stops and what it logs. A handle opened on a buffer
 * acts as the parent, and reading a chunk from it moves its cursor on and fills a child handle
 * with a position of its own. Handles point into the byte buffer, so the buffer has to outlive
 * them. The later tests go up a level, to strings, UTF-16 conversion and the parsers for shared
 * chunks such as versions and references.
 */
#include <sonvek/io/riff.h>
#include <sonvek_kit/logcapture.h>
#include <sonvek_kit/riffbuilder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace sonvek_kit;

// Copies the four bytes in memory order. The explicit length is needed because a tag has no
// terminator.
std::string code(uint32_t fourcc) {
  return std::string(reinterpret_cast<const char*>(&fourcc), 4);
}

// The handle keeps pointers into `bytes`, so pass a named buffer that stays alive and unresized
// for as long as the handle or its children are used.
bool open(DmRiff* riff, const Bytes& bytes) {
  return DmRiff_init(riff, bytes.data(), bytes.size());
}

// Reads from the parent's present cursor until a read fails, so the parent is used up afterwards
// and needs `pos = 0` for a second walk. A chunk with a type is written as "LIST:KIDS", one
// without as its bare id.
std::vector<std::string> childIds(DmRiff* parent) {
  std::vector<std::string> ids;
  DmRiff child;
  while (DmRiff_readChunk(parent, &child))
    ids.push_back(code(child.id) + (child.typ ? ":" + code(child.typ) : ""));
  return ids;
}

TEST(DmRiffInit, RejectsWhatCannotBeAFile) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool opens;
  };
  const Bytes good   = riff("DMSG", {chunk("abcd", {1, 2})});
  // The header takes 12 bytes (id, size, form type), so 11 bytes cannot open. The size counts the
  // 4-byte type: with no children 4 is exact, 5 reaches past the buffer and 3 cannot hold the
  // type. Bytes after the declared end are accepted, and neither the outer id nor the form type
  // has to be a known one.
  const Case cases[] = {
      {"eleven bytes", truncate(riff("DMSG", {}), 11), false},
      {"size beyond the buffer", riff("DMSG", {}, 5), false},
      {"size shorter than its type", riff("DMSG", {}, 3), false},
      {"exact file", good, true},
      {"trailing bytes", concat({good, Bytes{0, 0}}), true},
      {"other id and form", concat({Bytes{'X', 'Y', 'Z', 'W', 4, 0, 0, 0, 'Q', 'Q', 'Q', 'Q'}}), true},
  };
  for (const Case& c : cases) {
    DmRiff r;
    EXPECT_EQ(open(&r, c.bytes), c.opens) << c.what;
  }
  DmRiff r;
  EXPECT_FALSE(DmRiff_init(nullptr, good.data(), good.size()));
  EXPECT_FALSE(DmRiff_init(&r, nullptr, 100));
  ASSERT_TRUE(open(&r, good));
  // The length leaves out the 12-byte header: the file is 12 + 8 + 2 = 22 bytes, so 10 remain for
  // children.
  EXPECT_EQ(r.len, good.size() - 12);
  EXPECT_EQ(r.pos, 0u);
  EXPECT_EQ(r.mem, good.data() + 12);
  EXPECT_EQ(code(r.typ), "DMSG");
}

TEST(DmRiffChunks, WalkPadsListsAndCountWithoutMoving) {
  // "odd1" has 3 data bytes and so a pad byte, and "EMPT" is a list holding nothing but its type.
  // Both come before "next", so a mistake in stepping over either shows up there.
  const Bytes file = riff("TEST", {chunk("odd1", {1, 2, 3}), list("EMPT", {}), chunk("next", {4}),
                                   list("KIDS", {chunk("a   ", {}), chunk("b   ", {})})});
  DmRiff r;
  ASSERT_TRUE(open(&r, file));
  EXPECT_EQ(DmRiff_chunks(&r), 4u);
  EXPECT_EQ(r.pos, 0u);
  DmRiff child;
  ASSERT_TRUE(DmRiff_readChunk(&r, &child));
  // The length is the declared 3 and leaves out the pad byte.
  EXPECT_EQ(child.len, 3u);
  // With one child already read, the count is still 4 and not 3: it covers the whole parent, not
  // what is left after the cursor.
  uint32_t pos = r.pos;
  EXPECT_EQ(DmRiff_chunks(&r), 4u);
  EXPECT_EQ(r.pos, pos) << "counting keeps the cursor";
  ASSERT_TRUE(DmRiff_readChunk(&r, &child));
  EXPECT_TRUE(DmRiff_is(&child, DM_FOURCC('L', 'I', 'S', 'T'), DM_FOURCC('E', 'M', 'P', 'T')));
  EXPECT_EQ(child.len, 0u) << "a list of size 4 has no children";
  EXPECT_EQ(DmRiff_chunks(&child), 0u);
  ASSERT_TRUE(DmRiff_readChunk(&r, &child));
  EXPECT_EQ(code(child.id), "next") << "found after the pad byte";
  EXPECT_EQ(child.mem[0], 4);
  ASSERT_TRUE(DmRiff_readChunk(&r, &child));
  EXPECT_EQ(DmRiff_chunks(&child), 2u);
  EXPECT_FALSE(DmRiff_readChunk(&r, &child));
  EXPECT_FALSE(DmRiff_is(nullptr, 0, 0));
}

TEST(DmRiffChunks, BrokenSizesNeverLeaveTheParent) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::string> children;
    uint32_t lastLength;
  };
  // "big " declares 1000 bytes where 12 are left, its own 4 and the 8-byte header of "lost", so it
  // is cut to 12 and swallows "lost". 0xFFFFFFFF would wrap a 32-bit sum of position and size, yet
  // it is cut to the 2 bytes present. A LIST of size 2 has no room for a 4-byte type, so it stays
  // untyped and the walk goes on. In the last case the declared 17 bytes are type 4, header 8 and
  // 5 stray bytes, too few for another header.
  const Case cases[] = {
      {"child runs past its parent: cut, and the walk ends",
       riff("TEST", {chunk("big ", {1, 2, 3, 4}, 1000), chunk("lost", {})}),
       {"big "},
       12},
      {"child size near 4 GB", riff("TEST", {chunk("huge", {1, 2}, 0xFFFFFFFFu)}), {"huge"}, 2},
      {"list of size 2 has no type",
       riff("TEST", {chunk("LIST", {'a', 'b'}), chunk("next", {})}),
       {"LIST", "next"},
       0},
      {"fewer than 8 bytes left",
       concat({riff("TEST", {chunk("one ", {})}, 4 + 8 + 5), Bytes{'x', 'y', 'z', 'w', 1}}),
       {"one "},
       0},
  };
  for (const Case& c : cases) {
    DmRiff r;
    ASSERT_TRUE(open(&r, c.file)) << c.what;
    EXPECT_EQ(childIds(&r), c.children) << c.what;
    EXPECT_LE(r.pos, r.len) << c.what;
    // childIds has moved the cursor to where its walk ended, so rewind before walking again.
    r.pos = 0;
    DmRiff child{};
    // Copied only after a successful read, so the failing call that ends the loop cannot affect
    // what is checked below.
    DmRiff last{};
    while (DmRiff_readChunk(&r, &child)) last = child;
    EXPECT_EQ(last.len, c.lastLength) << c.what;
    EXPECT_LE(last.mem + last.len, r.mem + r.len) << c.what;
  }
}

TEST(DmRiffRead, ShortReadsGiveZerosAndReport) {
  LogCapture log;
  const Bytes file = riff("FORM", {chunk("shrt", {0xAA, 0xBB})});
  DmRiff r, child;
  ASSERT_TRUE(open(&r, file));
  ASSERT_TRUE(DmRiff_readChunk(&r, &child));
  // Asking for 4 bytes of a 2-byte chunk gives 0 and leaves the cursor alone. That is why the word
  // read further down still gets both bytes, AA BB, as 0xBBAA.
  EXPECT_EQ(DmRiff_readDword(&child), 0u);
  EXPECT_EQ(child.pos, 0u);
  EXPECT_TRUE(log.has(DmLogLevel_ERROR,
                      "DmRiff: Tried to read 4 bytes from chunk shrt:[] but only 2 bytes are available"));
  EXPECT_EQ(DmRiff_readWord(&child), 0xBBAAu);
  DmRiff_reportDone(&child);
  EXPECT_EQ(log.count(DmLogLevel_WARN), 0u) << "fully read";

  // Start from an empty log, so that the count of 2 below comes from the two null calls alone.
  log.clear();
  uint32_t out = 7;
  EXPECT_FALSE(DmRiff_read(nullptr, &out, 4));
  EXPECT_FALSE(DmRiff_read(&child, nullptr, 4));
  EXPECT_EQ(log.count(DmLogLevel_ERROR, "DmRiff: Internal error: DmRiff_read called with `NULL` pointer"),
            2u);

  log.clear();
  DmRiff_reportDone(&r);
  // Rewinding makes the one child count as unread: 8 header bytes + 2 data bytes = the 10 in the
  // message.
  r.pos = 0;
  DmRiff_reportDone(&r);
  EXPECT_TRUE(log.has(DmLogLevel_WARN, "DmRiff: Chunk RIFF:[FORM] not fully parsed, 10 bytes remaining"));
}

TEST(DmRiffRead, TypedReadsAreLittleEndian) {
  // The single leading byte puts the values after it at odd offsets, so the reads also cover
  // unaligned data. The reads below must keep this order and these widths, 1 + 2 + 2 + 4 + 4 + 8 =
  // 21 bytes, for the cursor to end at the chunk's length.
  const Bytes data = Pack().u8(0x81).u16(0x8001).i16(-3).i32(-70000).u32(0xDEADBEEF).f64(-2.5);
  const Bytes file = riff("FORM", {chunk("nums", data)});
  DmRiff r, c;
  ASSERT_TRUE(open(&r, file));
  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  EXPECT_EQ(DmRiff_readByte(&c), 0x81);
  EXPECT_EQ(DmRiff_readWord(&c), 0x8001);
  EXPECT_EQ(DmRiff_readShort(&c), -3);
  EXPECT_EQ(DmRiff_readInt(&c), -70000);
  EXPECT_EQ(DmRiff_readDword(&c), 0xDEADBEEFu);
  EXPECT_EQ(DmRiff_readDouble(&c), -2.5);
  EXPECT_EQ(c.pos, c.len);
}

TEST(DmRiffText, StringsStayInsideTheirChunk) {
  LogCapture log;
  const Bytes file =
      riff("FORM", {chunk("two ", concat({text8("ab"), text8("cde")})), chunk("open", {'x', 'y'}),
                    chunk("utf ", utf16(u"hi")), chunk("utfo", {'h', 0, 'i', 0})});
  DmRiff r, c;
  ASSERT_TRUE(open(&r, file));
  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  EXPECT_STREQ(DmRiff_readString(&c), "ab");
  // The first read stops just after its terminator, so the next call picks up the second string.
  EXPECT_STREQ(DmRiff_readString(&c), "cde");
  EXPECT_EQ(c.pos, c.len);
  EXPECT_TRUE(log.lines().empty());

  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  EXPECT_STREQ(DmRiff_readString(&c), "") << "no terminator inside the chunk";
  EXPECT_EQ(log.count(DmLogLevel_ERROR, "no terminator"), 1u);

  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  const uint16_t* text = DmRiff_readStringUtf(&c);
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  // The data does contain zero bytes, but no 16-bit unit that is zero, so it counts as
  // unterminated. This reader fails with a null pointer, where the 8-bit one gives an empty
  // string.
  EXPECT_EQ(DmRiff_readStringUtf(&c), nullptr);
  // The log was not cleared, so this total includes the error from the "open" chunk.
  EXPECT_EQ(log.count(DmLogLevel_ERROR, "no terminator"), 2u);
}

TEST(DmUtf16, ConvertsInPlaceAndNeverGrows) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"", ""},
      {u"Theme_Day", "Theme_Day"},
      {u"\u00e4\u00df", "\xc3\xa4\xc3\x9f"},
      {u"\u07ff", "\xdf\xbf"},
      {u"a\u0800b", "a?b"},
      {u"\u20ac", "?"},
      {std::u16string{u'x', char16_t(0xD83D), char16_t(0xDE00), u'y'}, "x??y"},
  };
  for (const Case& c : cases) {
    // Source and destination are the same memory, so each case converts a fresh copy.
    Bytes storage = utf16(c.in);
    char* out     = reinterpret_cast<char*>(storage.data());
    EXPECT_EQ(std::string(Dm_utf16ToUtf8Inline(out, reinterpret_cast<const uint16_t*>(storage.data()))),
              c.out);
    EXPECT_LE(c.out.size() + 1, storage.size());
  }
  // Units are read bytewise, so an odd address is as good as any.
  Bytes odd = concat({Bytes{0}, utf16(u"ok")});
  EXPECT_STREQ(Dm_utf16ToUtf8Inline(reinterpret_cast<char*>(odd.data() + 1),
                                    reinterpret_cast<const uint16_t*>(odd.data() + 1)),
               "ok");
}

TEST(DmCommonChunks, ReadGuidVersionSignatureAndNames) {
  LogCapture log;
  Bytes file =
      riff("FORM", {chunk("guid", guidBytes(3)), chunk("vers", Pack().u32(0x00010002).u32(0x00030004)),
                    chunk("sig ", Pack().u8(6).u8(8).u16(4)),
                    list("UNFO", {chunk("UNAM", utf16(u"Name")), chunk("XTRA", {1, 2})})});
  DmRiff r, c;
  ASSERT_TRUE(open(&r, file));
  DmGuid guid;
  DmVersion version;
  DmTimeSignature signature;
  DmUnfo unfo{};
  // One child handle serves for all four chunks. Each read overwrites it, so a chunk has to be
  // parsed before the next is read, in the order the file was built.
  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  DmGuid_parse(&guid, &c);
  EXPECT_EQ(std::vector<uint8_t>(guid.data, guid.data + 16), guidBytes(3));
  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  DmVersion_parse(&version, &c);
  EXPECT_EQ(version.ms, 0x00010002u);
  EXPECT_EQ(version.ls, 0x00030004u);
  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  DmTimeSignature_parse(&signature, &c);
  EXPECT_EQ(signature.beats_per_measure, 6);
  EXPECT_EQ(signature.beat, 8);
  EXPECT_EQ(signature.grids_per_beat, 4);
  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  DmUnfo_parse(&unfo, &c);
  EXPECT_STREQ(unfo.unam, "Name");
  // A child the parser does not use costs a warning but does not stop it: the name was still read.
  EXPECT_TRUE(log.has(DmLogLevel_WARN, "DmRiff: Chunk XTRA:[] not fully parsed, 2 bytes remaining"));
}

TEST(DmCommonChunks, InfoTextsPointIntoTheFile) {
  Bytes file = riff(
      "FORM", {list("INFO", {chunk("INAM", text8("piano")), chunk("ICMT", text8("c")),
                             chunk("ICOP", text8("cp")), chunk("IENG", text8("e")), chunk("ISBJ", text8("s")),
                             chunk("ISFT", text8("sw")), chunk("DATE", text8("2001"))})});
  DmRiff r, c;
  ASSERT_TRUE(open(&r, file));
  ASSERT_TRUE(DmRiff_readChunk(&r, &c));
  DmInfo info{};
  DmInfo_parse(&info, &c);
  EXPECT_STREQ(info.inam, "piano");
  EXPECT_STREQ(info.icmt, "c");
  EXPECT_STREQ(info.icop, "cp");
  EXPECT_STREQ(info.ieng, "e");
  EXPECT_STREQ(info.isbj, "s");
  EXPECT_STREQ(info.isft, "sw");
  EXPECT_STREQ(info.date, "2001");
  // The pointer lies within the file's own buffer, which shows that the text was not copied and
  // lives only as long as `file`.
  EXPECT_GE(info.inam, reinterpret_cast<const char*>(file.data()));
  EXPECT_LT(info.inam, reinterpret_cast<const char*>(file.data() + file.size()));
}

TEST(DmCommonChunks, ReferenceChildrenInAnyOrder) {
  LogCapture log;
  ReferenceSpec spec;
  // The class id and the object's guid use different seeds, so mixing up the two fields would fail
  // the checks.
  spec.classId   = guidBytes(1);
  spec.validData = 0x1F;
  spec.guid      = guidBytes(2);
  spec.name      = u"Bank";
  spec.file      = u"bank.dls";
  spec.version   = {{7, 8}};
  Bytes forward  = reference(spec);
  // The same children in reverse order, with the names' end-of-chunk check left out.
  Bytes reversed = list("DMRF", {chunk("vers", Pack().u32(7).u32(8)), chunk("file", utf16(u"bank.dls")),
                                 chunk("name", utf16(u"Bank")), chunk("guid", guidBytes(2)),
                                 chunk("refh", Pack().raw(guidBytes(1)).u32(0x1F))});
  // Inside the loop `list` is the chunk under test and hides the builder function of that name.
  for (const Bytes& list : {forward, reversed}) {
    Bytes file = riff("FORM", {list});
    DmRiff r, c;
    ASSERT_TRUE(open(&r, file));
    ASSERT_TRUE(DmRiff_readChunk(&r, &c));
    DmReference ref{};
    DmReference_parse(&ref, &c);
    EXPECT_EQ(std::vector<uint8_t>(ref.class_id.data, ref.class_id.data + 16), guidBytes(1));
    EXPECT_EQ(ref.valid_data, 0x1Fu);
    EXPECT_EQ(std::vector<uint8_t>(ref.guid.data, ref.guid.data + 16), guidBytes(2));
    EXPECT_STREQ(ref.name, "Bank");
    EXPECT_STREQ(ref.file, "bank.dls");
    EXPECT_EQ(ref.version.ms, 7u);
    EXPECT_EQ(ref.version.ls, 8u);
  }
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // log.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().second;
}

}  // namespace
