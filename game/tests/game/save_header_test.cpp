/*
 * Pins the bytes of the SaveGameHeader record and the way damaged ones are refused. headerBytes
 * turns a header into raw bytes through Serialize, and sample supplies a filled header for the
 * layout, round-trip and damage tests. Comparing those bytes lets the round trip check the whole
 * header at once. The damage cases change or cut good bytes, pack them into an archive entry and
 * expect the constructor that reads a header to throw a set message.
 */
#include "savetesthelpers.h"

#include <game/savegameheader.h>
#include <game/savelayout.h>
#include <game/serialize.h>
#include <game_kit/saves/archives.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

std::vector<uint8_t> headerBytes(const SaveGameHeader& h) {
  return SavesKit::encoded([&](Serialize& s) { s.write(h); });
}

// Neighbouring tm fields hold different values, so two of them swapped in the record change the
// bytes. 337 does not fit in one byte, which exposes a field stored too narrow.
SaveGameHeader sample() {
  SaveGameHeader h;
  h.version         = Serialize::Version::Current;
  h.name            = "Before the gate";
  h.world           = "NEWWORLD.ZEN";
  h.pcTime.tm_sec   = 1;
  h.pcTime.tm_min   = 2;
  h.pcTime.tm_hour  = 3;
  h.pcTime.tm_mday  = 4;
  h.pcTime.tm_mon   = 11;
  h.pcTime.tm_year  = 126;
  h.pcTime.tm_wday  = 6;
  h.pcTime.tm_yday  = 337;
  h.pcTime.tm_isdst = 1;
  h.wrldTime        = 28800000;
  h.playTime        = 123456789;
  h.isMorrak2       = 2;
  return h;
}

TEST(SaveGameHeader, DefaultIsZeroAndEmpty) {
  const SaveGameHeader h;
  EXPECT_EQ(h.version, 0);
  EXPECT_TRUE(h.name.empty());
  EXPECT_TRUE(h.world.empty());
  EXPECT_EQ(h.pcTime.tm_year, 0);
  EXPECT_EQ(h.wrldTime, 0);
  EXPECT_EQ(h.playTime, 0u);
  EXPECT_EQ(h.isMorrak2, 0);
  // With both texts empty: 16 tag + 2 version + 4 and 4 for the text lengths + 9 * 4 for tm + 8 +
  // 8 for the two times + 1 = 79.
  EXPECT_EQ(headerBytes(h).size(), 79u);
}

TEST(SaveGameHeader, RecordLayout) {
  const SaveGameHeader h = sample();
  const auto bytes       = headerBytes(h);
  std::vector<uint8_t> expect(SaveGameHeader::tag, SaveGameHeader::tag + 16);
  // The version takes two bytes, low byte first, and 0x37 is 55, so a new
  // Serialize::Version::Current needs a new value here. 15 is the length of the name that follows,
  // as 12 is for the world.
  expect = expect + hexBytes("37 00") + rawBytes(uint32_t(15));
  expect.insert(expect.end(), h.name.begin(), h.name.end());
  expect = expect + rawBytes(uint32_t(12));
  expect.insert(expect.end(), h.world.begin(), h.world.end());
  for (int32_t v : {1, 2, 3, 4, 11, 126, 6, 337, 1}) expect = expect + rawBytes(v);
  expect = expect + rawBytes(int64_t(28800000)) + rawBytes(uint64_t(123456789)) + hexBytes("02");
  EXPECT_EQ(bytes, expect);
  EXPECT_EQ(std::memcmp(SaveGameHeader::tag, "Brisveldan/Save\0", 16), 0);
}

TEST(SaveGameHeader, RoundTripWithTheVisitedWorldsAfterIt) {
  const auto zip = SavesKit::writeArchive([](Serialize& s) {
    s.setEntry(SaveLayout::header);
    s.write(sample(), uint16_t(1), std::string("OLDWORLD.ZEN"));
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  ASSERT_TRUE(fin.setEntry(SaveLayout::header));
  SaveGameHeader h;
  uint16_t count = 0;
  std::string world;
  // Reads in the order of the write above. count and world come out wrong if the header takes one
  // byte too many or too few.
  fin.read(h, count, world);
  EXPECT_EQ(headerBytes(h), headerBytes(sample()));
  EXPECT_EQ(h.pcTime.tm_yday, 337);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(world, "OLDWORLD.ZEN");
}

TEST(SaveGameHeader, DamagedRecords) {
  const auto good = headerBytes(sample());
  const struct {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    const char* message;
  } cases[] = {
      {"first tag byte",
       [&] {
         auto b = good;
         b[0] ^= 1;
         return b;
       },
       "invalid file format"},
      {"the NUL at the tag's end",
       [&] {
         auto b = good;
         b[15]  = ' ';
         return b;
       },
       "invalid file format"},
      {"truncated tag", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 10); },
       "unable to read save-game file"},
      {"truncated before the edition byte",
       [&] { return std::vector<uint8_t>(good.begin(), good.end() - 1); }, "unable to read save-game file"},
      {"name longer than the record",
       [&] {
         auto b = good;
         // Offset 18 comes after 16 tag and 2 version bytes, so this is the low byte of the name's
         // length: 15 becomes 255, while only 84 bytes follow the length.
         b[18]  = 0xFF;
         return b;
       },
       "unable to read save-game file"},
  };
  for (auto& c : cases) {
    const auto body = c.bytes();
    const auto zip  = SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("header");
      s.writeBytes(body.data(), body.size());
    });
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setEntry("header");
    try {
      SaveGameHeader h(fin);
      ADD_FAILURE() << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

TEST(SaveGameHeader, LocalTimeComesFromTheCLibrary) {
  const std::tm t = SaveGameHeader::localTimeNow();
  // tm_year counts from 1900, so the test fails on a machine whose clock is set to an earlier year
  // than this.
  EXPECT_GE(t.tm_year, 126);
  EXPECT_GE(t.tm_mon, 0);
  EXPECT_LE(t.tm_mon, 11);
  EXPECT_GE(t.tm_mday, 1);
}

}  // namespace
