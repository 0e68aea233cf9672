/*
 * Pins the byte format of Serialize from both sides. A parameterised table pairs one write with
 * the exact bytes it has to produce, and the SerializeRead tests feed hand-made or freshly written
 * bytes back and check values, failures and the read position. The reading tests share one path:
 * writeArchive builds an archive in memory, a MemReader opens it, setEntry selects an entry, and
 * the reads follow. The encodings carry no type tags, so reads have to name the same types in the
 * same order as the writes.
 */
#include "savetesthelpers.h"

#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <world/fplock.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>
#include <skarda/model_animation.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>

using SavesKit::encoded;
using SavesKit::writeArchive;

namespace {

// One row of the table. The label also becomes the test name once punctuation is replaced, so two
// labels that differ only in punctuation would collide. The bytes are compared as a whole vector,
// so surplus trailing bytes fail as well as wrong ones.
struct EncodingCase {
  const char* what;
  std::function<void(Serialize&)> write;
  std::vector<uint8_t> bytes;
};

// Joins the raw bytes of the floats in list order with no count in front, so floats({1, 2, 3}) is
// the expected form of a Vec3 and not of a vector of three floats.
std::vector<uint8_t> floats(std::initializer_list<float> fs) {
  std::vector<uint8_t> out;
  for (float f : fs) out = out + rawBytes(f);
  return out;
}

class Encodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, WriteTheBytesOfTheTable) {
  EXPECT_EQ(encoded(GetParam().write), GetParam().bytes);
}

// Each element holds its own index, so a transposed or reordered matrix changes the sequence 0 to
// 15. An identity matrix would hide a transposition.
Vantor::Matrix4x4 countingMatrix() {
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = float(i);
  return Vantor::Matrix4x4(m);
}

// Lives at namespace scope because the table's lambdas capture nothing and run long after the
// table is built. The name is given in lower case while the expected bytes 46 50 5f 41 spell FP_A,
// so these cases also pin the upper-casing of way point names.
const WayPoint namedPoint({}, {}, "fp_a", true);

// Integers are little-endian, so 0x1234 becomes 34 12. Strings and vectors start with a 32-bit
// count, so "ab" becomes 02 00 00 00 61 62. Character, usable object and script function
// references take 32 bits, with ff ff ff ff for none, while way points are stored by name and a
// null one is an empty string. The version row, 37 00, is 55 in decimal. Changing an expected
// value here means that existing saves no longer read the same.
INSTANTIATE_TEST_SUITE_P(
    Serialize, Encodings,
    ::testing::Values(
        EncodingCase{"bool true", [](Serialize& s) { s.write(true); }, hexBytes("01")},
        EncodingCase{"bool false", [](Serialize& s) { s.write(false); }, hexBytes("00")},
        EncodingCase{"char", [](Serialize& s) { s.write('A'); }, hexBytes("41")},
        EncodingCase{"u8", [](Serialize& s) { s.write(uint8_t(0xAB)); }, hexBytes("ab")},
        EncodingCase{"u16", [](Serialize& s) { s.write(uint16_t(0x1234)); }, hexBytes("34 12")},
        EncodingCase{"i32", [](Serialize& s) { s.write(int32_t(-2)); }, hexBytes("fe ff ff ff")},
        EncodingCase{"u32", [](Serialize& s) { s.write(uint32_t(0x01020304)); }, hexBytes("04 03 02 01")},
        EncodingCase{"u64", [](Serialize& s) { s.write(uint64_t(0x0102030405060708)); },
                     hexBytes("08 07 06 05 04 03 02 01")},
        EncodingCase{"float", [](Serialize& s) { s.write(1.0f); }, hexBytes("00 00 80 3f")},
        EncodingCase{"script data type", [](Serialize& s) { s.write(skarda::DaedalusDataType::INSTANCE); },
                     hexBytes("07 00 00 00")},
        EncodingCase{"gtime is signed", [](Serialize& s) { s.write(gtime(-1)); }, hexBytes("ff ff ff ff ff ff ff ff")},
        EncodingCase{"walk bits", [](Serialize& s) { s.write(WalkBit(WM_Walk | WM_Water)); }, hexBytes("05")},
        EncodingCase{"body state", [](Serialize& s) { s.write(BS_SIT); }, hexBytes("0b 00 01 00")},
        EncodingCase{"attitude", [](Serialize& s) { s.write(ATT_NULL); }, hexBytes("ff ff ff ff")},
        EncodingCase{"weapon state", [](Serialize& s) { s.write(WeaponState::W2H); }, hexBytes("03")},
        EncodingCase{"version", [](Serialize& s) { s.write(Serialize::Version::Current); }, hexBytes("37 00")},
        EncodingCase{"vec3", [](Serialize& s) { s.write(Vantor::Vec3{1, 2, 3}); }, floats({1, 2, 3})},
        EncodingCase{"matrix in memory order", [](Serialize& s) { s.write(countingMatrix()); },
                     floats({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        EncodingCase{"animation sample: position, then w x y z",
                     [](Serialize& s) {
                       // Seven different components make any swap visible, both between position
                       // and rotation and within the rotation.
                       skarda::AnimationSample a;
                       a.position = {1, 2, 3};
                       a.rotation = {4, 5, 6, 7};
                       s.write(a);
                     },
                     floats({1, 2, 3, 4, 5, 6, 7})},
        EncodingCase{"empty string", [](Serialize& s) { s.write(std::string()); }, hexBytes("00 00 00 00")},
        EncodingCase{"string", [](Serialize& s) { s.write(std::string("ab")); }, hexBytes("02 00 00 00 61 62")},
        EncodingCase{"string literal", [](Serialize& s) { s.write("ab"); }, hexBytes("02 00 00 00 61 62")},
        EncodingCase{"vector of bool", [](Serialize& s) { s.write(std::vector<bool>{true, false}); },
                     hexBytes("02 00 00 00 01 00")},
        EncodingCase{"vector of i32", [](Serialize& s) { s.write(std::vector<int32_t>{1, -1}); },
                     hexBytes("02 00 00 00 01 00 00 00 ff ff ff ff")},
        EncodingCase{"vector of u8", [](Serialize& s) { s.write(std::vector<uint8_t>{9}); },
                     hexBytes("01 00 00 00 09")},
        EncodingCase{"vector of strings", [](Serialize& s) { s.write(std::vector<std::string>{"a", ""}); },
                     hexBytes("02 00 00 00 01 00 00 00 61 00 00 00 00")},
        EncodingCase{"fixed array: no count",
                     [](Serialize& s) {
                       // The array keeps its length in its type, so the reader already knows it
                       // and no count is stored: two values take exactly 8 bytes.
                       const int32_t a[2] = {1, 2};
                       s.write(a);
                     },
                     hexBytes("01 00 00 00 02 00 00 00")},
        EncodingCase{"fixed array of strings: no count",
                     [](Serialize& s) {
                       // The array has no count, but its strings keep their own lengths: 1 and
                       // "x", then 2 and "yz".
                       const std::string a[2] = {"x", "yz"};
                       s.write(a);
                     },
                     hexBytes("01 00 00 00 78 02 00 00 00 79 7a")},
        EncodingCase{"script function", [](Serialize& s) { s.write(ScriptFn(5)); }, hexBytes("05 00 00 00")},
        EncodingCase{"empty script function", [](Serialize& s) { s.write(ScriptFn()); }, hexBytes("ff ff ff ff")},
        EncodingCase{"script function wider than 32 bits", [](Serialize& s) { s.write(ScriptFn(size_t(1) << 33)); },
                     hexBytes("ff ff ff ff")},
        EncodingCase{"character without a context", [](Serialize& s) { s.write(static_cast<const Npc*>(nullptr)); },
                     hexBytes("ff ff ff ff")},
        EncodingCase{"usable object without a context",
                     [](Serialize& s) { s.write(static_cast<const Interactive*>(nullptr)); }, hexBytes("ff ff ff ff")},
        EncodingCase{"null way point", [](Serialize& s) { s.write(static_cast<const WayPoint*>(nullptr)); },
                     hexBytes("00 00 00 00")},
        EncodingCase{"way point by name", [](Serialize& s) { s.write(&namedPoint); },
                     hexBytes("04 00 00 00 46 50 5f 41")},
        EncodingCase{"free-point lock", [](Serialize& s) { s.write(FpLock(namedPoint)); },
                     hexBytes("04 00 00 00 46 50 5f 41")}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) {
      // Test names in gtest may hold only letters, digits and underscores, so "fixed array: no
      // count" becomes "fixed_array__no_count". The cast to uint8_t keeps a negative char away
      // from isalnum, where it would be undefined behaviour.
      std::string n;
      for (const char* c = info.param.what; *c; ++c) n += std::isalnum(uint8_t(*c)) ? *c : '_';
      return n;
    });

// A reader over one entry "e" holding bytes.
struct EntryReader {
  // Members are initialised in declaration order, and that order matters: in reads from zip and
  // fin reads from in. Moving zip below in would construct the reader over a vector that does not
  // exist yet.
  std::vector<uint8_t> zip;
  Vantor::MemReader in;
  Serialize fin;
  // The bytes go in through writeBytes, which adds no length, so a test decides exactly what the
  // reader meets, including malformed counts.
  explicit EntryReader(const std::vector<uint8_t>& bytes)
      : zip(writeArchive([&](Serialize& s) {
          s.setEntry("e");
          s.writeBytes(bytes.data(), bytes.size());
        })),
        in(zip),
        fin(in) {
    // Selects the entry up front, so a test can start reading at its first byte.
    fin.setEntry("e");
  }
};

TEST(SerializeRead, AnyNonZeroByteIsTrue) {
  EntryReader r(hexBytes("02 00"));
  // Both variables start as the opposite of what is expected, so a read that left them untouched
  // would fail.
  bool a = false, b = true;
  r.fin.read(a, b);
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
}

TEST(SerializeRead, AllOnesScriptFunctionIsTheEmptyReference) {
  EntryReader r(hexBytes("ff ff ff ff 07 00 00 00"));
  // The first reference starts at 3 so that the empty value has to come from the read and not from
  // the default constructor.
  ScriptFn a(3), b;
  r.fin.read(a, b);
  // With a 64-bit size_t, plain widening of ff ff ff ff would give 4294967295. The reader has to
  // turn it into size_t(-1), the full-width empty value.
  EXPECT_EQ(a.ptr, size_t(-1));
  EXPECT_EQ(b.ptr, 7u);
}

// The same seven floats are read under different versions. Up to 39 the last stored float is the
// first component of the Quat, so 4 5 6 7 reads as {7, 4, 5, 6}; from 40 on the stored order is
// kept. The pair 39 and 40 pins the exact switch, while 36 and 55 check values further out on each
// side.
TEST(SerializeRead, AnimationSampleRotationOrderFollowsTheWorldVersion) {
  const struct {
    uint16_t version;
    skarda::Quat rotation;
  } cases[] = {{39, {7, 4, 5, 6}}, {36, {7, 4, 5, 6}}, {40, {4, 5, 6, 7}}, {55, {4, 5, 6, 7}}};
  for (auto& c : cases) {
    EntryReader r(floats({1, 2, 3, 4, 5, 6, 7}));
    // Has to come before the read, because the version decides how the rotation is interpreted.
    r.fin.setVersion(c.version);
    skarda::AnimationSample a;
    r.fin.read(a);
    EXPECT_EQ(a.position, (skarda::Vec3{1, 2, 3})) << c.version;
    EXPECT_EQ(a.rotation, c.rotation) << c.version;
  }
}

// Writes in several calls and reads back in a single one, which works because the grouping of
// arguments into calls leaves no trace in the stream.
TEST(SerializeRead, TypedValuesComeBackAsWritten) {
  skarda::AnimationSample sample;
  sample.position            = {1.5f, -2, 3};
  sample.rotation            = {0.5f, 0.25f, -0.125f, 1};
  // The empty string sits in the middle, so a zero length that ended the array early or shifted
  // what follows would damage "ccc".
  const std::string names[3] = {"a", "", "ccc"};
  const int32_t ints[3]      = {-1, 0, 1 << 30};
  const auto zip             = writeArchive([&](Serialize& s) {
    s.setEntry("e");
    // The value 1 << 40 does not fit in 32 bits and would read as 0 if truncated, and the negative
    // time would come back wrong if its sign were lost.
    s.write(true, 'z', uint8_t(200), uint16_t(65535), int32_t(-7), uint32_t(7), uint64_t(1) << 40,
                        gtime(-86400000));
    s.write(2.5f, skarda::DaedalusDataType::FUNCTION, WM_Dive, BS_MAX_FLAGS, ATT_FRIENDLY, WeaponState::Mage);
    s.write(Vantor::Vec3{4, 5, 6}, countingMatrix(), sample, std::string("text"));
    s.write(std::vector<bool>{false, true, true}, std::vector<int32_t>{3, -3}, std::vector<uint8_t>{1, 2});
    s.write(std::vector<std::string>{"x", "yy"}, ints, names, ScriptFn(12));
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  ASSERT_TRUE(fin.setEntry("e"));
  bool b       = false;
  char c       = 0;
  uint8_t u8   = 0;
  uint16_t u16 = 0;
  int32_t i32  = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  gtime t      = 0;
  float f      = 0;
  skarda::DaedalusDataType dt{};
  WalkBit wb{};
  BodyState bs{};
  Attitude att{};
  WeaponState ws{};
  Vantor::Vec3 v;
  Vantor::Matrix4x4 m;
  skarda::AnimationSample a;
  std::string s;
  std::vector<bool> vb;
  std::vector<int32_t> vi;
  std::vector<uint8_t> vu;
  std::vector<std::string> vs;
  // The lengths of ri and rn have to match the written arrays, since no count is stored; a
  // different length would shift the values read after them.
  int32_t ri[3] = {};
  std::string rn[3];
  ScriptFn fn;
  // The arguments follow the order of the writes above exactly. Swapping two of them would make
  // later values start at the wrong byte.
  fin.read(b, c, u8, u16, i32, u32, u64, t, f, dt, wb, bs, att, ws, v, m, a, s, vb, vi, vu, vs, ri, rn, fn);
  EXPECT_TRUE(b);
  EXPECT_EQ(c, 'z');
  EXPECT_EQ(u8, 200);
  EXPECT_EQ(u16, 65535);
  EXPECT_EQ(i32, -7);
  EXPECT_EQ(u32, 7u);
  EXPECT_EQ(u64, uint64_t(1) << 40);
  EXPECT_EQ(t, -86400000);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(dt, skarda::DaedalusDataType::FUNCTION);
  EXPECT_EQ(wb, WM_Dive);
  EXPECT_EQ(bs, BS_MAX_FLAGS);
  EXPECT_EQ(att, ATT_FRIENDLY);
  EXPECT_EQ(ws, WeaponState::Mage);
  EXPECT_EQ(v, (Vantor::Vec3{4, 5, 6}));
  EXPECT_EQ(m, countingMatrix());
  EXPECT_EQ(a, sample);
  EXPECT_EQ(s, "text");
  EXPECT_EQ(vb, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(vi, (std::vector<int32_t>{3, -3}));
  EXPECT_EQ(vu, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(vs, (std::vector<std::string>{"x", "yy"}));
  // Plain arrays would be compared by address, so both sides are copied into vectors to compare
  // their elements.
  EXPECT_EQ(std::vector<int32_t>(ri, ri + 3), std::vector<int32_t>(ints, ints + 3));
  EXPECT_EQ(std::vector<std::string>(rn, rn + 3), std::vector<std::string>(names, names + 3));
  EXPECT_EQ(fn.ptr, 12u);
}

// Every length and count is checked against the bytes left before anything is sized, so a
// corrupt one fails with the read message instead of asking for gigabytes.
TEST(SerializeRead, CountsBeyondTheEntryFailBeforeSizing) {
  // A case passes only when its reader throws. Returning at all is a failure, and the returned
  // capacity goes into the report; the two cases with huge counts catch the exception first to see
  // whether the container had already grown.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::function<size_t(Serialize&)> read;  // reads, giving the capacity it reached
  } cases[] = {
      {"string", hexBytes("f0 ff ff ff 61 62 63"),
       [](Serialize& s) {
         // The length f0 ff ff ff is 4294967280 with three bytes behind it. The limit of 64 leaves
         // room for the buffer a string has inside itself, so only a real attempt at sizing goes
         // beyond it.
         std::string v;
         try {
           s.read(v);
         } catch (...) {
           if (v.capacity() > 64) return v.capacity();
           throw;
         }
         return size_t(0);
       }},
      {"string one byte short", hexBytes("04 00 00 00 61 62 63"),
       [](Serialize& s) {
         // The length says 4 and three bytes follow, which catches a check that is off by one.
         std::string v;
         s.read(v);
         return v.capacity();
       }},
      {"vector of i32", hexBytes("00 00 00 40 01 00 00 00"),
       [](Serialize& s) {
         // The count is 0x40000000, and at four bytes per element that makes exactly 2 to the
         // power of 32. A size computed in 32 bits would wrap to 0 and pass the check, so the
         // comparison needs wider arithmetic or a division.
         std::vector<int32_t> v;
         try {
           s.read(v);
         } catch (...) {
           if (v.capacity() > 16) return v.capacity();
           throw;
         }
         return size_t(0);
       }},
      {"vector of i32 short by one element", hexBytes("02 00 00 00 01 00 00 00"),
       [](Serialize& s) {
         // Two elements need 8 bytes and 4 are left, so the check has to count bytes per element
         // and not just elements.
         std::vector<int32_t> v;
         s.read(v);
         return v.capacity();
       }},
      {"vector of bool", hexBytes("05 00 00 00 01 01 01 01"),
       [](Serialize& s) {
         // A bool takes one byte in the stream, so five elements are one more than the four bytes
         // left.
         std::vector<bool> v;
         s.read(v);
         return v.capacity();
       }},
      {"vector of strings", hexBytes("02 00 00 00 00 00 00"),
       [](Serialize& s) {
         // After the count of 2 only three bytes remain, fewer than the length of a single string
         // needs.
         std::vector<std::string> v;
         s.read(v);
         return v.capacity();
       }},
  };
  for (auto& c : cases) {
    EntryReader r(c.bytes);
    // Neither std::bad_alloc nor std::length_error derives from std::runtime_error, so an attempt
    // at a huge allocation escapes the handler below and fails the test.
    try {
      const size_t reached = c.read(r.fin);
      ADD_FAILURE() << c.what << ": read succeeded or sized first (capacity " << reached << ")";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unable to read save-game file") << c.what;
    }
  }
}

TEST(SerializeRead, FailedReadLeavesThePositionAlone) {
  EntryReader r(hexBytes("01 02 03"));
  uint32_t big = 0;
  // Four bytes are wanted and three are there, so the read has to throw without consuming those
  // three.
  EXPECT_THROW(r.fin.read(big), std::runtime_error);
  uint16_t small = 0;
  r.fin.read(small);
  // The bytes 01 02 read as 0x0201, which shows that the position is still at the start of the
  // entry.
  EXPECT_EQ(small, 0x0201);
}

TEST(SerializeRead, RawReadsFailOutsideAnEntry) {
  const auto zip = writeArchive([](Serialize& s) {
    s.setEntry("e");
    s.write(uint16_t(1));
  });
  const struct {
    const char* what;
    std::function<void()> read;
  } cases[] = {
      {"past the end",
       [&] {
         Vantor::MemReader in(zip);
         Serialize fin(in);
         fin.setEntry("e");
         // The entry holds the two bytes of a uint16_t, so asking for three goes one past the end.
         uint8_t b[3];
         fin.readBytes(b, 3);
       }},
      {"a missing entry",
       [&] {
         Vantor::MemReader in(zip);
         Serialize fin(in);
         // A failed setEntry reports false without throwing; it is the read after it that has to
         // throw.
         EXPECT_FALSE(fin.setEntry("missing"));
         uint8_t b = 0;
         fin.read(b);
       }},
      {"a writer",
       [&] {
         std::vector<uint8_t> out;
         Vantor::MemWriter dev(out);
         Serialize fout(dev);
         // The entry has content by the time of the read, so the failure comes from the direction
         // of the stream and not from a lack of bytes.
         fout.setEntry("e");
         fout.write(uint8_t(1));
         uint8_t b = 0;
         fout.read(b);
       }},
  };
  for (auto& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unable to read save-game file") << c.what;
    }
  }
}

TEST(SerializeRead, ReferencesResolveThroughTheContextWorld) {
  World w("W.ZEN");
  // The order of adding gives the index used in the stream: first is 0 and second is 1, whatever
  // their instance numbers.
  Npc* first  = w.addNpc(1, {});
  Npc* second = w.addNpc(2, {});
  w.addFreePoint({}, {}, "FP_CAMP");
  const auto zip = writeArchive([&](Serialize& s) {
    s.setContext(&w);
    s.setEntry("e");
    // Characters are stored as 32-bit indices, so a plain 9 stands in the stream for a reference
    // that a world of two characters cannot resolve.
    s.write(static_cast<const Npc*>(second), static_cast<const Npc*>(first), uint32_t(9));
    // Plain strings have the same encoding as way points, which allows names that belong to no
    // point of this world.
    s.write("FP_CAMP", "FP_CA", "fp_camp");
  });
  // The stored value is the index 1, not the instance number 2 that was passed to addNpc.
  EXPECT_EQ(SavesKit::encoded([&](Serialize& s) {
              s.setContext(&w);
              s.write(static_cast<const Npc*>(second));
            }),
            hexBytes("01 00 00 00"));

  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(&w);
  fin.setEntry("e");
  Npc* a          = nullptr;
  const Npc* b    = nullptr;
  // Starts non-null so that the unresolvable index has to overwrite it with null.
  Npc* outOfRange = first;
  fin.read(a, b, outOfRange);
  EXPECT_EQ(a, second);
  EXPECT_EQ(b, first);
  EXPECT_EQ(outOfRange, nullptr);
  // Way points are found by their exact name only.
  const WayPoint *exact = nullptr, *part = nullptr, *lower = nullptr;
  fin.read(exact, part, lower);
  EXPECT_EQ(exact, w.findPoint("FP_CAMP", false));
  EXPECT_EQ(part, nullptr);
  EXPECT_EQ(lower, nullptr);

  // Without a context every reference reads as null.
  fin.setContext(nullptr);
  // The reads above went through the whole entry, so it is selected again before another reference
  // is read.
  fin.setEntry("e");
  Npc* n = first;
  fin.read(n);
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(fin.worldName(), "_");
}

}  // namespace
