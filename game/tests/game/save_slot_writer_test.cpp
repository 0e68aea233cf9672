/*
 * Tests that a save either replaces its slot file whole or leaves the earlier one as it was.
 * SaveSlotWriter hands out a device, Serialize writes an archive through it, and commit puts the
 * finished ".tmp" file in the slot's place. save runs that sequence, and a FaultyFileCalls passed
 * to it makes one chosen file call fail or end the process. faultTable lists those calls and says
 * which save the slot must hold after each. The marker stored in a save tells later which one a
 * file contains.
 */
#include <game/saveslotwriter.h>
#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <game_kit/saves/faultyfilecalls.h>
#include <vantor_kit/tempdir.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

using Step   = SavesKit::FaultyFileCalls::Step;
using Action = SavesKit::FaultyFileCalls::Action;

// The file a UTF-8 path names: a narrow path is in the local code page on Windows.
std::filesystem::path hostPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(hostPath(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A save: its marker in "game/session", and above a mebibyte of noise so that the archive
// reaches the file in more than one write call.
void writeSave(SaveSlotWriter& slot, uint32_t marker) {
  Serialize fout(slot.device());
  fout.setEntry("game/session");
  fout.write(marker);
  fout.setEntry("worlds/W/big");
  std::vector<uint8_t> noise(1200000);
  uint32_t x = marker;
  // Takes the top byte of a 32-bit generator that wraps on overflow. Such bytes hardly compress,
  // so the deflated entry stays above 1048576 bytes, where a constant fill would shrink to one
  // small write. Seeding with marker makes the content of two saves differ, not just their
  // markers.
  for (auto& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  fout.writeBytes(noise.data(), noise.size());
  // Has to come before commit: the archive reaches the device only here, and commit refuses one
  // that is not finished.
  fout.finish();
}

// If writeSave or commit throws, slot is destroyed on the way out, and no temporary file may be
// left behind.
void save(const std::string& path, uint32_t marker, SaveFileCalls& calls = SaveFileCalls::host()) {
  SaveSlotWriter slot(path, calls);
  writeSave(slot, marker);
  slot.commit();
}

// The marker of the save in the file, loaded through the reader.
uint32_t markerOf(const std::string& path) {
  const auto bytes = fileBytes(path);
  Vantor::MemReader in(bytes);
  Serialize fin(in);
  // 0 stands for an archive without the entry, so the markers in these tests start at 1.
  if (!fin.setEntry("game/session")) return 0;
  uint32_t m = 0;
  fin.read(m);
  return m;
}

// One run with a single fault: action strikes at the given call of step, counted from 1.
// slotHoldsNewSave turns true once the rename is done, because the later steps concern only the
// folder.
struct SlotFault {
  std::string what;
  Step step;
  Action action;
  size_t call;
  bool slotHoldsNewSave;
};

// Write call n for every n a save makes, then each later step.
std::vector<SlotFault> faultTable(Action writeAction) {
  vantor_kit::TempDir dir;
  SavesKit::FaultyFileCalls counting;
  // A save without a fault counts the writes, so the table follows the archive's size. Save 2 in
  // the tests must make as many writes as save 7 does here; with fewer, the rows for the last
  // write would never strike.
  save(dir.file("count.sav"), 7, counting);
  std::vector<SlotFault> t;
  t.push_back({"open", Step::Open, Action::Fail, 1, false});
  for (size_t n = 1; n <= counting.writeCalls; ++n) {
    // A failing run gets two rows for a write, a short count and an error; an exiting run gets
    // one. With two writes that makes 10 rows for Fail and 8 for Exit.
    t.push_back({"write " + std::to_string(n) + " short", Step::Write,
                 writeAction == Action::Exit ? Action::Exit : Action::Short, n, false});
    if (writeAction != Action::Exit)
      t.push_back({"write " + std::to_string(n) + " error", Step::Write, Action::Fail, n, false});
  }
  t.push_back({"file sync", Step::Fsync, writeAction, 1, false});
  t.push_back({"close", Step::Close, writeAction, 1, false});
  t.push_back({"rename", Step::Rename, writeAction, 1, false});
  t.push_back({"folder open", Step::FolderOpen, writeAction, 1, true});
  t.push_back({"folder sync", Step::FolderFsync, writeAction, 1, true});
  // The open row was added with Fail, so the exiting run changes it here.
  if (writeAction == Action::Exit) t[0].action = Action::Exit;
  return t;
}

// Guards the fault tests: with a single write call there would be no case in which part of the
// archive is on disk and the next write fails.
TEST(SaveSlotWriter, RealSaveTakesSeveralWrites) {
  vantor_kit::TempDir dir;
  SavesKit::FaultyFileCalls counting;
  save(dir.file("slot.sav"), 1, counting);
  EXPECT_GE(counting.writeCalls, 2u);
}

// Up to the rename, a fault must leave the slot byte for byte as it was. After a folder fault the
// new save is in place and the error is reported all the same, so a thrown error does not tell a
// caller that the old save is still there.
TEST(SaveSlotWriter, EveryFailedStepKeepsAUsableSlot) {
  for (const SlotFault& f : faultTable(Action::Fail)) {
    vantor_kit::TempDir dir;
    const std::string slot = dir.file("save_slot_1.sav");
    save(slot, 1);
    const auto earlier = fileBytes(slot);

    SavesKit::FaultyFileCalls calls(f.step, f.action, f.call);
    bool failed = false;
    try {
      save(slot, 2, calls);
    } catch (const std::system_error& e) {
      failed = true;
      if (f.step != Step::Write) {
        EXPECT_NE(std::string(e.what()).find("save_slot_1.sav"), std::string::npos) << f.what;
      }
    } catch (const std::runtime_error& e) {
      failed = true;
      EXPECT_STREQ(e.what(), "unable to write entry in game archive") << f.what;
    }
    EXPECT_TRUE(failed) << f.what << ": reported as success";
    EXPECT_FALSE(std::filesystem::exists(slot + ".tmp")) << f.what;
    if (f.slotHoldsNewSave) {
      EXPECT_EQ(markerOf(slot), 2u) << f.what;
      const auto test = SavesKit::runOracle("unzip -tq", fileBytes(slot));
      EXPECT_EQ(test.status, 0) << f.what << ": " << test.output;
    } else {
      EXPECT_EQ(fileBytes(slot), earlier) << f.what;
      EXPECT_EQ(markerOf(slot), 1u) << f.what;
    }
  }
}

TEST(SaveSlotWriterDeathTest, InterruptionAtEveryStepKeepsACompleteSave) {
  for (const SlotFault& f : faultTable(Action::Exit)) {
    vantor_kit::TempDir dir;
    const std::string slot = dir.file("save_slot_2.sav");
    save(slot, 1);
    const auto earlier = fileBytes(slot);

    // The statement runs in a child process that ends inside the faulty call; the parent then
    // looks at what is on disk. If the fault did not strike, the child would reach the end of the
    // statement and the expectation would fail.
    EXPECT_EXIT(
        {
          SavesKit::FaultyFileCalls calls(f.step, Action::Exit, f.call);
          save(slot, 2, calls);
        },
        ::testing::ExitedWithCode(SavesKit::FaultyFileCalls::exitStatus), "")
        << f.what;
    if (f.slotHoldsNewSave) {
      EXPECT_EQ(markerOf(slot), 2u) << f.what;
    } else {
      EXPECT_EQ(fileBytes(slot), earlier) << f.what;
      EXPECT_EQ(markerOf(slot), 1u) << f.what;
    }
    // A stale temporary file may remain; the next save truncates and replaces it.
    save(slot, 3);
    EXPECT_EQ(markerOf(slot), 3u) << f.what;
    EXPECT_FALSE(std::filesystem::exists(slot + ".tmp")) << f.what;
  }
}

TEST(SaveSlotWriter, SuccessfulSaveReplacesTheSlot) {
  vantor_kit::TempDir dir;
  const std::string slot = dir.file("save_slot_3.sav");
  save(slot, 1);
  // A stale temporary file from an interrupted save is truncated, not appended to.
  dir.write("save_slot_3.sav.tmp", std::string(5000, 'j'));
  save(slot, 2);
  EXPECT_EQ(markerOf(slot), 2u);
  EXPECT_FALSE(std::filesystem::exists(slot + ".tmp"));
  const auto bytes = fileBytes(slot);
  const auto test  = SavesKit::runOracle("unzip -tq", bytes);
  EXPECT_EQ(test.status, 0) << test.output;
  const auto list = SavesKit::pythonListing(bytes);
  // Three folder records, game/, worlds/ and worlds/W/, and the two entries.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].name, "game/");
  EXPECT_EQ(list[4].name, "worlds/W/big");
}

TEST(SaveSlotWriter, SlotNamedInUtf8IsReplacedInItsOwnFolder) {
  vantor_kit::TempDir dir;
  // The escapes are the UTF-8 bytes of ä here and of ü and € in the file name, so the test does
  // not depend on the source file's encoding.
  const std::string folder = dir.mkdir("Spielst\xC3\xA4nde");
  const std::string slot   = folder + "/\xC3\xBC\xE2\x82\xAC.sav";
  save(slot, 1);
  save(slot, 2);
  EXPECT_EQ(markerOf(slot), 2u);
  EXPECT_FALSE(std::filesystem::exists(hostPath(slot + ".tmp")));
  // Nothing under a name the system decoded differently: the folder holds the slot alone.
  std::vector<std::filesystem::path> names;
  for (const auto& e : std::filesystem::directory_iterator(hostPath(folder)))
    names.push_back(e.path().filename());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], hostPath(slot).filename());
}

TEST(SaveSlotWriter, SlotInAMissingFolderFailsAsNotFound) {
  vantor_kit::TempDir dir;
  const std::string slot = dir.file("no-such-folder/s.sav");
  try {
    // The constructor opens the temporary file, so the missing folder shows before anything is
    // written.
    SaveSlotWriter w(slot);
    ADD_FAILURE() << "opened";
  } catch (const std::system_error& e) {
    // Every platform's calls report errno values, so the error reads the same everywhere.
    EXPECT_EQ(e.code(), std::error_code(ENOENT, std::generic_category()));
    EXPECT_NE(std::string(e.what()).find(slot + ".tmp"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(hostPath(dir.file("no-such-folder"))));
}

TEST(SaveSlotWriter, CommitWithoutFinishedArchiveFails) {
  vantor_kit::TempDir dir;
  const std::string slot = dir.file("s.sav");
  save(slot, 1);
  const auto earlier = fileBytes(slot);
  {
    SaveSlotWriter w(slot);
    Serialize fout(w.device());
    fout.setEntry("game/session");
    fout.write(uint32_t(2));
    // Without finish the archive is incomplete, so commit has to refuse it. At the end of the
    // block fout is destroyed before w, whose device it still refers to; keep the two declared in
    // this order.
    EXPECT_THROW(w.commit(), std::system_error);
  }
  EXPECT_EQ(fileBytes(slot), earlier);
  EXPECT_FALSE(std::filesystem::exists(slot + ".tmp"));
}

TEST(SaveSlotWriter, AbandonedWriterRemovesItsTemporaryFile) {
  vantor_kit::TempDir dir;
  const std::string slot = dir.file("s.sav");
  {
    SaveSlotWriter w(slot);
    // The temporary file is there from construction on, while the slot itself must not appear
    // without a commit.
    EXPECT_TRUE(std::filesystem::exists(slot + ".tmp"));
  }
  EXPECT_FALSE(std::filesystem::exists(slot + ".tmp"));
  EXPECT_FALSE(std::filesystem::exists(slot));
}

}  // namespace
