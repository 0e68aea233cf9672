/*
 * Tests the zip archive that Serialize writes to and reads from a device. When writing, bytes
 * gather in the open entry, which is added once the next setEntry, finish or the destructor closes
 * it, and the device gets the whole archive at the end. When reading, setEntry selects an entry by
 * name and read then takes values from its start. Archives are checked with Python, unzip and
 * zipinfo as well as the game's own reader, and ZipBuilder makes the odd and damaged ones. A
 * missing entry gives false, while one that is found but unreadable gives an exception.
 */
#include "savetesthelpers.h"

#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <game_kit/saves/recordingidevice.h>
#include <game_kit/saves/recordingodevice.h>
#include <game_kit/saves/zipbuilder.h>

#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using SavesKit::pythonListing;
using SavesKit::writeArchive;
using SavesKit::ZipListing;

namespace {

// Uses Python's listing, not the game's reader, so a mistake made alike in writing and reading
// cannot hide. The names keep the listing's order, which the tests compare too.
std::vector<std::string> namesOf(const std::vector<uint8_t>& zip) {
  std::vector<std::string> out;
  for (auto& e : pythonListing(zip)) out.push_back(e.name);
  return out;
}

void fill(Serialize& s, size_t n, uint8_t v = 'x') {
  std::vector<uint8_t> b(n, v);
  s.writeBytes(b.data(), b.size());
}

// Each case runs on an archive of its own and is compared with the full list of names, so an extra
// or missing folder record fails just as a wrong order does.
TEST(SerializeWriter, EntryNamesAndFoldersInTheOrderAdded) {
  const struct {
    const char* what;
    std::function<void(Serialize&)> write;
    std::vector<std::string> names;
  } cases[] = {
      {"folders once, before the first entry inside them",
       [](Serialize& s) {
         s.setEntry("a/b/c");
         s.write(uint8_t(1));
         s.setEntry("a/b/d");
         s.write(uint8_t(2));
       },
       {"a/", "a/b/", "a/b/c", "a/b/d"}},
      {"a name ending in a slash makes no folder of it",
       [](Serialize& s) {
         // The whole name becomes an entry with one byte; only x/ in front of it gets a folder
         // record.
         s.setEntry("x/y/");
         s.write(uint8_t(1));
       },
       {"x/", "x/y/"}},
      {"an entry left empty is absent; its folders stay",
       [](Serialize& s) {
         // hero gets no bytes before the next setEntry, so it is dropped. mobsi goes the same way
         // when the empty name closes it.
         s.setEntry("hero");
         s.setEntry("worlds/_/npc/0/data");
         s.write(uint8_t(1));
         s.setEntry("worlds/_/mobsi");
         s.setEntry("");
       },
       {"worlds/", "worlds/_/", "worlds/_/npc/", "worlds/_/npc/0/", "worlds/_/npc/0/data"}},
      {"an empty name closes the open entry",
       [](Serialize& s) {
         s.setEntry("game/session");
         s.write(uint8_t(1));
         s.setEntry("");
         s.setEntry("game/camera");
         s.write(uint8_t(2));
       },
       {"game/", "game/session", "game/camera"}},
      {"folders after the common part of the previous name",
       [](Serialize& s) {
         s.setEntry("worlds/A/version");
         s.write(uint8_t(1));
         s.setEntry("worlds/B/version");
         s.write(uint8_t(1));
         // The previous name shares only worlds/ with this one, so worlds/A/ comes up a second
         // time and must not be recorded twice.
         s.setEntry("worlds/A/items");
         s.write(uint8_t(1));
       },
       {"worlds/", "worlds/A/", "worlds/A/version", "worlds/B/", "worlds/B/version", "worlds/A/items"}},
      {"numbers in decimal, any path length",
       [](Serialize& s) {
         // The parts are joined into one name of 7 + 70 + 5 + 2 + 5 = 89 characters.
         s.setEntry("worlds/", std::string(70, 'L'), "/npc/", size_t(12), "/data");
         s.write(uint8_t(1));
         // Both integers must come out as digits, not as characters with those codes: n, 0 and 7
         // give n07.
         s.setEntry("n", uint32_t(0), uint16_t(7));
         s.write(uint8_t(1));
       },
       {"worlds/", "worlds/" + std::string(70, 'L') + "/", "worlds/" + std::string(70, 'L') + "/npc/",
        "worlds/" + std::string(70, 'L') + "/npc/12/", "worlds/" + std::string(70, 'L') + "/npc/12/data",
        "n07"}},
  };
  for (auto& c : cases) EXPECT_EQ(namesOf(writeArchive(c.write)), c.names) << c.what;
}

// 256 bytes is the last size stored in either mode and 257 the first that may be deflated, so a
// limit moved by one fails here. Methods 0 and 8 are the zip format's numbers for stored and
// deflated.
TEST(SerializeWriter, EntriesUpTo256BytesAreStoredLargerOnesDeflatedUnlessAllAreStored) {
  struct Case {
    const char* name;
    Serialize::Entries entries;
    int largeMethod;
    const char* largeListing;
  };
  const Case cases[] = {
      {"deflating large entries", Serialize::Entries::deflateLarge, 8, "deflated"},
      {"storing every entry", Serialize::Entries::stored, 0, "none (stored)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto zip  = writeArchive(
        [](Serialize& s) {
          s.setEntry("small");
          fill(s, 256);
          s.setEntry("large");
          fill(s, 257);
        },
        c.entries);
    const auto list = pythonListing(zip);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].method, 0);
    EXPECT_EQ(list[0].size, 256u);
    EXPECT_EQ(list[1].method, c.largeMethod);
    EXPECT_EQ(list[1].size, 257u);
    // The CRC is that of the 257 plain bytes, whichever method packed them.
    EXPECT_EQ(list[1].crc, SavesKit::crc32Of(std::vector<uint8_t>(257, 'x')));
    // The other oracles read the same archive: every CRC right, methods as above.
    const auto test = SavesKit::runOracle("unzip -t", zip);
    EXPECT_EQ(test.status, 0) << test.output;
    const auto info = SavesKit::runOracle("zipinfo -v", zip);
    // The run of spaces is zipinfo's column layout and has to match exactly. When every entry is
    // stored, this search and the next look for the same text, so the method check above is what
    // covers the large entry.
    EXPECT_NE(info.output.find("compression method:                             none (stored)"),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find(std::string("compression method:                             ") + c.largeListing),
              std::string::npos)
        << info.output;
    // The game's reader takes both.
    Vantor::MemReader in(zip);
    Serialize fin(in);
    ASSERT_TRUE(fin.setEntry("large"));
    std::vector<uint8_t> back(257);
    fin.readBytes(back.data(), back.size());
    EXPECT_EQ(back, std::vector<uint8_t>(257, 'x'));
  }
}

// An entry without bytes leaves no trace, so nothing but the end record remains. The reader still
// has to accept such an archive and answer with a missing entry and a count of 0.
TEST(SerializeWriter, ArchiveWithoutEntriesIsTheEmptyEndRecord) {
  const auto zip = writeArchive([](Serialize& s) { s.setEntry("nothing"); });
  EXPECT_EQ(zip, hexBytes("50 4b 05 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_TRUE(pythonListing(zip).empty());
  Vantor::MemReader in(zip);
  Serialize fin(in);
  EXPECT_FALSE(fin.setEntry("nothing"));
  EXPECT_EQ(fin.directorySize(""), 0u);
}

TEST(SerializeWriter, WriteFailures) {
  const struct {
    const char* what;
    std::function<void(Serialize&)> write;
    const char* message;
  } cases[] = {
      {"one name written twice",
       [](Serialize& s) {
         s.setEntry("e");
         s.write(uint8_t(1));
         s.setEntry("f");
         s.write(uint8_t(1));
         s.setEntry("e");
         s.write(uint8_t(1));
         // The second e can be named and filled; it is refused only now, when this call closes it
         // and tries to add it.
         s.setEntry("g");
       },
       "unable to write entry in game archive"},
      {"a folder whose name a file already has",
       [](Serialize& s) {
         s.setEntry("q/");
         s.write(uint8_t(1));
         s.setEntry("z");
         s.write(uint8_t(1));
         // Bytes written under q/ made it an entry, so the folder for q/x cannot be added. With z
         // in between, the previous name shares nothing with q/x and the folder has to be made.
         s.setEntry("q/x");
       },
       "unable to allocate entry in game archive"},
  };
  for (auto& c : cases) {
    // The order of these three matters: after an exception fout is destroyed first, and its
    // destructor may still write to dev, which writes to out.
    std::vector<uint8_t> out;
    Vantor::MemWriter dev(out);
    Serialize fout(dev);
    try {
      c.write(fout);
      ADD_FAILURE() << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

// The setEntry that throws reports that the second e could not be added, yet it opens f all the
// same. The value 3 therefore lands in f, and f's CRC shows that the refused 2 did not come along.
TEST(SerializeWriter, RefusedEntryLeavesTheWriterUsable) {
  const auto zip  = writeArchive([](Serialize& s) {
    s.setEntry("e");
    s.write(uint8_t(1));
    s.setEntry("e");
    s.write(uint8_t(2));
    EXPECT_THROW(s.setEntry("f"), std::runtime_error);
    // The refused bytes are dropped, not carried into the next entry.
    s.write(uint8_t(3));
    s.setEntry("g");
  });
  const auto list = pythonListing(zip);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "e");
  EXPECT_EQ(list[1].name, "f");
  EXPECT_EQ(list[1].crc, SavesKit::crc32Of({3}));
}

// The whole archive reaches the device in finish(); each way it can fail there is reported.
TEST(SerializeWriter, FinishReportsEveryDeviceFailure) {
  // failCall numbers the device's write calls from 1. The flush case uses 0 and Fault::None, so
  // its writes go through and only the flush fails.
  const struct {
    const char* what;
    size_t failCall;
    SavesKit::RecordingODevice::Fault fault;
    bool failFlush;
  } cases[] = {
      {"a short write", 1, SavesKit::RecordingODevice::Fault::Short, false},
      {"a failed write", 1, SavesKit::RecordingODevice::Fault::Error, false},
      {"a failed second write", 2, SavesKit::RecordingODevice::Fault::Error, false},
      {"a failed flush", 0, SavesKit::RecordingODevice::Fault::None, true},
  };
  for (auto& c : cases) {
    SavesKit::RecordingODevice dev;
    dev.failWrite(c.failCall, c.fault);
    if (c.failFlush) dev.failFlush();
    Serialize fout(dev);
    fout.setEntry("big");
    // Above the 1 MiB the copy moves at a time, so the archive takes two writes.
    std::vector<uint8_t> noise(1500000);
    uint32_t x = 1;
    // Noise keeps the deflated entry close to 1500000 bytes, so the first write takes 1048576 and
    // the second the rest. Bytes that compress well would fit in one write, and the case that
    // fails the second would not strike.
    for (auto& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    fout.writeBytes(noise.data(), noise.size());
    try {
      fout.finish();
      ADD_FAILURE() << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unable to write entry in game archive") << c.what;
    }
    // A failed finish still ends the writer, so neither this call nor the destructor tries the
    // device again.
    EXPECT_NO_THROW(fout.finish()) << c.what << ": a second call does nothing";
  }
}

// The inner block makes the destructor run before the last checks, so a flush count still at 1
// shows that it did not put the archive out a second time. An entry named after finish is refused
// with an exception, not silently lost.
TEST(SerializeWriter, FinishWritesOnceAndNeverRepositions) {
  SavesKit::RecordingODevice dev;
  {
    Serialize fout(dev);
    fout.setEntry("e");
    fout.write(std::string("payload"));
    EXPECT_EQ(dev.writeCalls, 0u) << "libzip holds every entry until finish()";
    fout.finish();
    const size_t calls = dev.writeCalls;
    fout.finish();
    EXPECT_EQ(dev.writeCalls, calls);
    EXPECT_EQ(dev.flushCalls, 1u);
    EXPECT_THROW(fout.setEntry("late"), std::runtime_error);
  }
  EXPECT_EQ(dev.flushCalls, 1u) << "the destructor finalises only without finish()";
  EXPECT_EQ(namesOf(dev.bytes), std::vector<std::string>{"e"});
}

// No setEntry follows the write, so the destructor has to close the open entry as well as write
// the archive. fout is declared after dev and therefore destroyed first, while dev can still take
// the bytes.
TEST(SerializeWriter, DestructorFinalisesWithoutFinish) {
  std::vector<uint8_t> out;
  {
    Vantor::MemWriter dev(out);
    Serialize fout(dev);
    fout.setEntry("last");
    fout.write(uint32_t(5));
  }
  EXPECT_EQ(namesOf(out), std::vector<std::string>{"last"});
}

TEST(SerializeReader, SelectsEntriesIgnoringCase) {
  const auto zip = writeArchive([](Serialize& s) {
    s.setEntry("Game/Session");
    s.write(uint32_t(42));
    s.setEntry("empty");
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  uint32_t v = 0;
  EXPECT_TRUE(fin.setEntry("GAME/SESSION"));
  fin.read(v);
  EXPECT_EQ(v, 42u);
  // Selecting again restarts at the first byte.
  EXPECT_TRUE(fin.setEntry("game/session"));
  // Cleared so that the value left by the first read cannot pass for a second one.
  v = 0;
  fin.read(v);
  EXPECT_EQ(v, 42u);
  EXPECT_FALSE(fin.setEntry("empty"));
  // The folder record is in the archive but cannot be selected, and a name one letter short finds
  // nothing: the whole name has to match an entry.
  EXPECT_FALSE(fin.setEntry("game/"));
  EXPECT_FALSE(fin.setEntry("game/sessio"));
}

// The name asked for equals neither stored spelling, so only the order in the archive can decide.
TEST(SerializeReader, OfNamesEqualButForCaseTheFirstWins) {
  SavesKit::ZipBuilder z;
  z.add("Hero", std::string("\x01"));
  z.add("HERO", std::string("\x02"));
  const auto zip = z.build();
  Vantor::MemReader in(zip);
  Serialize fin(in);
  ASSERT_TRUE(fin.setEntry("hero"));
  uint8_t b = 0;
  fin.read(b);
  EXPECT_EQ(b, 1);
}

TEST(SerializeReader, NamesAreRawBytes) {
  // The literal is split after the escape because the b and e that follow are hex digits and would
  // be read as part of it.
  const std::string name =
      "worlds/\xc4"
      "berwelt/version";  // not UTF-8
  SavesKit::ZipBuilder z;
  // The length is passed because the second byte is a NUL, where a plain literal would end.
  z.add(name, std::string("\x37\x00", 2));
  z.add("worlds/\xc3\xa4/x", std::string("\x01"));  // UTF-8, flag bit unset
  const auto zip = z.build();
  Vantor::MemReader in(zip);
  Serialize fin(in);
  EXPECT_TRUE(fin.setEntry(name));
  EXPECT_TRUE(fin.setEntry("worlds/\xc3\xa4/x"));
  // ZipBuilder was given no folder records and both names lie deeper than worlds/, so nothing is
  // its direct child. A folder is not inferred from a longer name.
  EXPECT_EQ(fin.directorySize("worlds/"), 0u);
  EXPECT_EQ(fin.directorySize("worlds/\xc3\xa4/"), 1u);
}

// A direct child is an entry or folder record one level below the given path. worlds/W/npc/ holds
// 0/, 1/, 2/ and file, which makes 4, and what lies inside 0/ counts only for 0/. worlds/W/ holds
// npc/ and npc_invalid/, which makes 2. The slash at the end of the path keeps npc_invalid out of
// npc's count.
TEST(SerializeReader, DirectorySizeCountsDirectChildren) {
  const auto zip = writeArchive([](Serialize& s) {
    for (uint32_t i = 0; i < 3; ++i) {
      s.setEntry("worlds/W/npc/", i, "/data");
      s.write(uint8_t(1));
      s.setEntry("worlds/W/npc/", i, "/visual");
      s.write(uint8_t(1));
    }
    s.setEntry("worlds/W/npc/file");
    s.write(uint8_t(1));
    s.setEntry("worlds/W/npc_invalid/0/data");
    s.write(uint8_t(1));
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  EXPECT_EQ(fin.directorySize("worlds/", "W", "/npc/"), 4u);  // three folders and one file
  EXPECT_EQ(fin.directorySize("worlds/W/npc_invalid/"), 1u);
  EXPECT_EQ(fin.directorySize("worlds/W/npc/0/"), 2u);
  EXPECT_EQ(fin.directorySize("worlds/W/"), 2u);
  EXPECT_EQ(fin.directorySize("worlds/X/"), 0u);
}

// The constructor takes all three inputs without an exception, the empty one included. Names are
// then looked up as in an empty archive, and only reading bytes throws.
TEST(SerializeReader, BytesHoldingNoArchiveGiveEveryEntryMissing) {
  const std::vector<uint8_t> cases[] = {{}, hexBytes("00 01 02 03"), std::vector<uint8_t>(100, 'P')};
  for (auto& bytes : cases) {
    Vantor::MemReader in(bytes);
    Serialize fin(in);
    // A value other than Current shows that version() keeps what was set here while
    // globalVersion() does not follow it.
    fin.setVersion(40);
    EXPECT_FALSE(fin.setEntry("header"));
    EXPECT_EQ(fin.directorySize("worlds/"), 0u);
    uint8_t b = 0;
    EXPECT_THROW(fin.read(b), std::runtime_error);
    EXPECT_EQ(fin.version(), 40);
    EXPECT_EQ(fin.globalVersion(), Serialize::Version::Current);
  }
}

// Selecting b, a and b again makes the reader go back in the device as well as forward. a holds
// 300 characters and is deflated, while b is small and stored, so both kinds of entry are read
// after a move.
TEST(SerializeReader, MovesTheDeviceOnlyByRelativeSteps) {
  const auto zip = writeArchive([](Serialize& s) {
    s.setEntry("a");
    s.write(std::string(300, 'a'));
    s.setEntry("b");
    s.write(uint32_t(7));
  });
  SavesKit::RecordingIDevice dev(zip);
  Serialize fin(dev);
  ASSERT_TRUE(fin.setEntry("b"));
  ASSERT_TRUE(fin.setEntry("a"));
  ASSERT_TRUE(fin.setEntry("b"));
  uint32_t v = 0;
  fin.read(v);
  EXPECT_EQ(v, 7u);
  EXPECT_GT(dev.seekCalls + dev.ungetCalls, 0u);
}

TEST(SerializeReader, RefusedMoveFailsTheEntry) {
  const auto zip = writeArchive([](Serialize& s) {
    s.setEntry("a");
    s.write(uint32_t(7));
  });
  SavesKit::RecordingIDevice dev(zip);
  // Set before Serialize is made, so the limit also holds for any move its constructor makes.
  dev.moveLimit = 0;
  Serialize fin(dev);
  // A small archive's directory comes in with the first read; the entry needs a move back.
  try {
    // The name is in the directory, so a refused move must give an exception; false would tell the
    // caller that the save has no such entry.
    fin.setEntry("a");
    ADD_FAILURE() << "selected";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unable to read save-game file");
  }
}

// Damaged archives: a found entry that cannot be extracted whole and intact is an error, never
// garbage handed to the records.
TEST(SerializeReader, DamagedArchives) {
  // 32 bytes long, so the sizes 64 and 8 below lie on either side of the true one.
  const std::vector<uint8_t> text = SavesKit::bytesOf("0123456789abcdef0123456789abcdef");
  // Damage to one entry leaves the directory readable, so setEntry finds the name and throws.
  // Damage to the directory means that no archive is opened, and the entry then counts as missing.
  const struct {
    const char* what;
    std::function<void(SavesKit::ZipBuilder&)> damage;
    bool found;  // whether the archive opens and the entry can be asked for
  } cases[] = {
      {"wrong CRC, stored", [](SavesKit::ZipBuilder& z) { z.entries[0].crc = 1; }, true},
      {"wrong CRC, deflated",
       [](SavesKit::ZipBuilder& z) {
         z.entries[0].deflate = true;
         z.entries[0].crc     = 1;
       },
       true},
      {"size larger than the data",
       [](SavesKit::ZipBuilder& z) {
         z.entries[0].deflate = true;
         z.entries[0].size    = 64;
       },
       true},
      {"size smaller than the data",
       [](SavesKit::ZipBuilder& z) {
         z.entries[0].deflate = true;
         z.entries[0].size    = 8;
       },
       true},
      {"compressed size past the end", [](SavesKit::ZipBuilder& z) { z.entries[0].compressedSize = 100000; },
       true},
      {"local header offset past the end", [](SavesKit::ZipBuilder& z) { z.entries[0].localOffset = 90000; },
       true},
      {"size above the entry cap",
       [](SavesKit::ZipBuilder& z) {
         z.entries[0].deflate = true;
         // One byte above the cap is enough to be refused. The size field has 32 bits, so
         // maxEntrySize + 1 must fit in them or the cast would turn it into a small size.
         z.entries[0].size    = uint32_t(Serialize::maxEntrySize + 1);
       },
       true},
      {"encrypted flag", [](SavesKit::ZipBuilder& z) { z.entries[0].flags = 1; }, true},
      {"directory offset past the end", [](SavesKit::ZipBuilder& z) { z.directoryOffset = 5000; }, false},
      {"directory larger than the file", [](SavesKit::ZipBuilder& z) { z.directorySize = 5000; }, false},
      {"more entries than the directory holds", [](SavesKit::ZipBuilder& z) { z.entryCount = 9; }, false},
  };
  for (auto& c : cases) {
    SavesKit::ZipBuilder z;
    z.add("game/session", text);
    // The damage functions edit entries[0] or the directory values, so they run after add and
    // before build.
    c.damage(z);
    const auto zip = z.build();
    Vantor::MemReader in(zip);
    Serialize fin(in);
    if (!c.found) {
      EXPECT_FALSE(fin.setEntry("game/session")) << c.what;
      continue;
    }
    try {
      fin.setEntry("game/session");
      ADD_FAILURE() << c.what << ": selected";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unable to read save-game file") << c.what;
    }
    uint8_t b = 0;
    EXPECT_THROW(fin.read(b), std::runtime_error) << c.what << ": the failed entry holds no bytes";
  }
}

TEST(SerializeReader, TruncatedArchiveIsNoArchive) {
  const auto zip = writeArchive([](Serialize& s) {
    s.setEntry("a");
    s.write(uint32_t(7));
  });
  // Without a comment, an archive's end record is its last 22 bytes: cutting 1 or 10 damages it,
  // 22 removes just that record, and half the file takes more with it. The entry then counts as
  // missing and no exception comes.
  for (size_t cut : {size_t(1), size_t(10), size_t(22), zip.size() / 2}) {
    std::vector<uint8_t> part(zip.begin(), zip.end() - long(cut));
    Vantor::MemReader in(part);
    Serialize fin(in);
    EXPECT_FALSE(fin.setEntry("a")) << cut;
  }
}

}  // namespace
