/*
 * Drives the chunk reader over generated RIFF bytes, then the readers for names and references
 * that are built on it. A reader keeps a cursor, at, and an end, sz, both counted from the start
 * of the 8-byte chunk header; a list type takes four bytes more. Walking a list hands a callback a
 * separate reader for each child. Failures are runtime errors compared by their text, so rewording
 * a message breaks these tests.
 */
#include "musicplayer/riff.h"
#include "musicplayer/info.h"
#include "musicplayer/reference.h"
#include "musicplayer/unfo.h"

#include <sonvek_kit/riffbuilder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace sonvek_kit;

// The runtime error's message of f, empty when nothing is thrown.
template <class F>
std::string errorOf(F&& f) {
  // Other exception types pass through and fail the calling test.
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(Dx8Riff, BoundsFailWithReadErrAndCopyNothing) {
  const Bytes c = chunk("abcd", Pack().u32(0x11223344).u16(7));  // 6 data bytes
  struct Case {
    const char* what;
    std::function<void(Dx8::Riff&, uint8_t*)> op;
  } cases[] = {
      {"read past the end", [](Dx8::Riff& r, uint8_t* d) { r.read(d, 7); }},
      {"skip past the end", [](Dx8::Riff& r, uint8_t*) { r.skip(7); }},
      {"read after a skip",
       [](Dx8::Riff& r, uint8_t* d) {
         // Two of the six data bytes are left, one fewer than the read asks for.
         r.skip(4);
         r.read(d, 3);
       }},
      {"list type of 2 bytes left",
       [](Dx8::Riff& r, uint8_t*) {
         r.skip(4);
         r.readListId();
       }},
  };
  for (auto& cs : cases) {
    Dx8::Riff r(c.data(), c.size());
    uint8_t dest[8];
    // The fill value would reveal a partial copy: the length has to be checked before the first
    // byte is written.
    std::memset(dest, 0xEE, sizeof(dest));
    EXPECT_EQ(errorOf([&] { cs.op(r, dest); }), "read err") << cs.what;
    for (uint8_t b : dest) EXPECT_EQ(b, 0xEE) << cs.what;
  }
  // A chunk header takes 8 bytes, so 7 is the longest buffer that must be refused at construction.
  for (size_t n : {0u, 1u, 7u}) EXPECT_EQ(errorOf([&] { Dx8::Riff(c.data(), n); }), "read err") << n;
  Dx8::Riff r(c.data(), c.size());
  uint8_t all[6];
  r.read(all, 6);
  // Reading exactly to the end is allowed; only going past it fails.
  EXPECT_EQ(r.at, r.sz);
}

TEST(Dx8Riff, WalkSkipsPadBytesAndCutsAnOverlongChild) {
  // An odd child, then its pad byte, then a sibling.
  const Bytes odd = list("test", {chunk("one ", Bytes{1, 2, 3}), chunk("two ", Bytes{9})});
  Dx8::Riff r(odd.data(), odd.size());
  r.readListId("test");
  std::vector<std::string> ids;
  std::vector<size_t> sizes;
  r.read([&](Dx8::Riff& c) {
    ids.push_back(c.head.id);
    // The size counts the 8 header bytes but not the pad byte, so the first child gives 11 - 8 =
    // 3.
    sizes.push_back(c.sz - 8);
    c.skip(1);  // what a child consumes does not move the parent
  });
  // Without skipping the pad byte after the 3-byte child, the next header would be read one byte
  // early and its id would be wrong.
  EXPECT_EQ(ids, (std::vector<std::string>{"one ", "two "}));
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 1}));

  // The first child claims 100 bytes but only 6 follow: it is cut and the walk ends after it.
  Bytes cut        = list("test", {chunk("big ", Bytes(6, 1), 100u)});
  const Bytes tail = chunk("late", Bytes{});
  cut.insert(cut.end(), tail.begin(), tail.end());
  // Patches the low byte of the little-endian list size, which is enough while the size stays
  // below 256. The list has 26 bytes and the tail 8, so the new size is 34 - 8 = 26.
  cut[4] = uint8_t(cut.size() - 8);
  Dx8::Riff r2(cut.data(), cut.size());
  r2.readListId("test");
  ids.clear();
  sizes.clear();
  r2.read([&](Dx8::Riff& c) {
    ids.push_back(c.head.id);
    sizes.push_back(c.sz - 8);
  });
  EXPECT_EQ(ids, (std::vector<std::string>{"big "}));
  // Of the 34 bytes, 12 go to the list header and type and 8 to the child's header. The remaining
  // 14 are its 6 data bytes and the whole "late" chunk, which is therefore swallowed and not
  // visited.
  EXPECT_EQ(sizes, (std::vector<size_t>{cut.size() - 12 - 8}));

  // Fewer than 8 bytes left for a child header.
  Bytes stub = list("test", {});
  stub.insert(stub.end(), {'a', 'b', 'c'});
  // The list size has to grow with the three stray bytes, or they would lie outside the list and
  // the walk would not meet them.
  stub[4] += 3;
  Dx8::Riff r3(stub.data(), stub.size());
  r3.readListId();
  EXPECT_EQ(errorOf([&] { r3.read([](Dx8::Riff&) {}); }), "read err");
}

// Both reads take the whole chunk and drop the last unit as the terminator, whatever it holds. The
// wide read pairs bytes in little-endian order and ignores an odd one at the end. "Hello" with its
// zero makes the units 0x6548, 0x6C6C and 0x006F, and the last is dropped; in the case of a, 0, 0,
// b, 0 the dropped unit is 0x6200.
TEST(Dx8Riff, StringReads) {
  struct Case {
    Bytes data;
    std::string narrow;
    std::u16string wide;
  } cases[] = {
      {{}, "", u""},
      {{'A'}, "", u""},
      {{'A', 'B', 'C'}, "AB", u""},
      {{'H', 'e', 'l', 'l', 'o', 0}, "Hello", {char16_t(0x6548), char16_t(0x6C6C)}},
      {{'H', 'e', 'l', 'l', 'o'}, "Hell", {char16_t(0x6548)}},
      {{'a', 0, 0, 'b', 0}, std::string("a\0\0b", 4), u"a"},
      {utf16(u"Name"), std::string("N\0a\0m\0e\0\0", 9), u"Name"},
  };
  for (auto& c : cases) {
    const Bytes ch = chunk("strg", c.data);
    Dx8::Riff a(ch.data(), ch.size());
    // Filled beforehand to show that an empty chunk clears the string and does not just leave it
    // alone.
    std::string s = "x";
    a.read(s);
    EXPECT_EQ(s, c.narrow);
    Dx8::Riff b(ch.data(), ch.size());
    std::u16string w = u"x";
    b.read(w);
    EXPECT_EQ(w, c.wide);
  }
}

// The type is kept after the first request, so asking twice moves the cursor once, to 8 + 4 = 12.
// A kept zero counts as not yet read, so the next request takes the following four bytes.
TEST(Dx8Riff, ListTypeIsReadOnceAndAZeroTypeAgain) {
  const Bytes once = list("UNFO", {});
  Dx8::Riff r(once.data(), once.size());
  EXPECT_TRUE(r.isListId("UNFO"));
  EXPECT_TRUE(r.isListId("UNFO"));
  EXPECT_EQ(r.at, 12u);
  // Compares with the kept type. The list has no more data, so reading again would give "read err"
  // instead.
  EXPECT_EQ(errorOf([&] { r.readListId("INFO"); }), "invalid track");

  const Bytes zero = chunk("LIST", Pack().u32(0).fourcc("DMRF"));
  Dx8::Riff z(zero.data(), zero.size());
  EXPECT_FALSE(z.isListId("DMRF"));
  EXPECT_TRUE(z.isListId("DMRF"));
}

TEST(Dx8InfoUnfo, NamesAndErrors) {
  const Bytes info = list("INFO", {chunk("ICOP", text8("(c)")), chunk("INAM", text8("Piano"))});
  Dx8::Riff r(info.data(), info.size());
  EXPECT_EQ(Dx8::Info(r).inam, "Piano");
  const Bytes un = unfo(u"Theme");
  Dx8::Riff u(un.data(), un.size());
  EXPECT_EQ(Dx8::Unfo(u).unam, u"Theme");

  struct Case {
    Bytes data;
    bool wide;
    const char* message;
  } cases[] = {
      {riff("INFO", {}), false, "not a LIST"},
      {list("UNFO", {}), false, "invalid track"},
      {riff("UNFO", {}), true, "not a LIST"},
      {list("INFO", {}), true, "invalid track"},
  };
  // The container is checked before the type: the "riff" cases carry the right type and still fail
  // as "not a LIST".
  for (auto& c : cases) {
    Dx8::Riff rr(c.data.data(), c.data.size());
    EXPECT_EQ(errorOf([&] { c.wide ? (void)Dx8::Unfo(rr) : (void)Dx8::Info(rr); }), c.message);
  }
}

TEST(Dx8Reference, ReadsEveryChildAndLaterOnesReplace) {
  ReferenceSpec spec;
  spec.classId = guidBytes(1);
  spec.guid    = guidBytes(2);
  spec.name    = u"Calm";
  spec.file    = u"calm.sty";
  spec.version = {{3, 4}};
  Bytes dmrf   = reference(spec);
  // A category, an unknown child and a second file after the builder's children.
  Bytes more =
      concat({chunk("catg", utf16(u"Styles")), chunk("zzzz", Bytes{1}), chunk("file", utf16(u"later.sty"))});
  dmrf.insert(dmrf.end(), more.begin(), more.end());
  // The list has grown by the added children, so its size is patched in the low byte, as above.
  dmrf[4] = uint8_t(dmrf.size() - 8);
  Dx8::Riff r(dmrf.data(), dmrf.size());
  r.readListId("DMRF");
  const Dx8::Reference ref(r);
  Dx8::GUID cls, id;
  std::memcpy(&cls, guidBytes(1).data(), 16);
  std::memcpy(&id, guidBytes(2).data(), 16);
  EXPECT_EQ(ref.header.guidClassID, cls);
  EXPECT_EQ(ref.guid, id);
  EXPECT_EQ(ref.name, u"Calm");
  EXPECT_EQ(ref.file, u"later.sty");
  EXPECT_EQ(ref.category, u"Styles");
  EXPECT_EQ(ref.version.dwVersionMS, 3u);
  EXPECT_EQ(ref.version.dwVersionLS, 4u);

  // Fields whose child is absent must come out zero or empty.
  ReferenceSpec onlyFile;
  onlyFile.file    = u"bank.dls";
  const Bytes only = reference(onlyFile);
  Dx8::Riff o(only.data(), only.size());
  o.readListId("DMRF");
  const Dx8::Reference f(o);
  EXPECT_EQ(f.file, u"bank.dls");
  EXPECT_EQ(f.guid, Dx8::GUID());
  EXPECT_EQ(f.header.guidClassID, Dx8::GUID());
  EXPECT_TRUE(f.name.empty());
  EXPECT_TRUE(f.category.empty());
  EXPECT_EQ(f.version.dwVersionMS + f.version.dwVersionLS, 0u);

  // Seven bytes are too few for each of these children, even for the two 32-bit numbers of "vers",
  // so a short one is refused and not filled in part.
  for (const char* id : {"refh", "guid", "vers"}) {
    const Bytes shortChild = list("DMRF", {chunk(id, Bytes(7, 1))});
    Dx8::Riff s(shortChild.data(), shortChild.size());
    s.readListId("DMRF");
    EXPECT_EQ(errorOf([&] { Dx8::Reference x(s); }), "read err") << id;
  }
}

}  // namespace
