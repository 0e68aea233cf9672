/*
 * Checks how a quest log creates and updates topics, and how it is written to and read from a
 * save. Topics are made through the log's own calls and looked up by name. The save tests compare
 * raw bytes, or pass an archive entry through a memory reader into a log. Reading must replace old
 * content and reject counts larger than the data behind them.
 */
#include "savetesthelpers.h"

#include <game/questlog.h>
#include <game/serialize.h>
#include <game_kit/saves/archives.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

namespace {

using Section = QuestLog::Section;
using Status  = QuestLog::Status;

TEST(QuestLog, TopicsAreFoundByExactName) {
  QuestLog log;
  log.setStatus("Unknown", Status::Obsolete);
  EXPECT_EQ(log.questCount(), 0u);
  // A success for an unknown name creates the topic in the Mission section, whereas the obsolete
  // status above leaves the log empty.
  log.setStatus("Ring", Status::Success);
  ASSERT_EQ(log.questCount(), 1u);
  EXPECT_EQ(log.quest(0).section, Section::Mission);
  EXPECT_EQ(log.quest(0).status, Status::Success);

  QuestLog::Quest& q = log.add("Notes", Section::Note);
  EXPECT_EQ(q.status, Status::Running);
  EXPECT_EQ(&log.add("Notes", Section::Mission), &log.quest(1)) << "existing topic, returned unchanged";
  EXPECT_EQ(log.quest(1).section, Section::Note);

  log.addEntry("Nobody", "lost");
  // Neither an unknown name nor a different case creates a topic here, so "first" ends up as the
  // sole entry.
  log.addEntry("notes", "other case");
  log.addEntry("Notes", "first");
  EXPECT_EQ(log.questCount(), 2u);
  EXPECT_EQ(log.quest(1).entry, std::vector<std::string>{"first"});
  log.setStatus("Notes", Status::Obsolete);
  EXPECT_EQ(log.quest(1).status, Status::Obsolete);
  log.add("ring", Section::Mission);
  EXPECT_EQ(log.questCount(), 3u) << "names differing in case are different topics";
}

TEST(QuestLog, Record) {
  QuestLog empty;
  EXPECT_EQ(SavesKit::encoded([&](Serialize& s) { empty.save(s); }), hexBytes("00 00 00 00"));

  QuestLog log;
  log.add("A", Section::Note);
  log.setStatus("A", Status::Failed);
  log.add("B", Section::Mission);
  log.addEntry("B", "xy");
  // Little-endian counts and lengths come before their data. For B: name length 1, 42, section 00,
  // status 01, one entry, length 2, then 78 79 for "xy".
  EXPECT_EQ(SavesKit::encoded([&](Serialize& s) { log.save(s); }),
            hexBytes("02 00 00 00  01 00 00 00 41 01 03 00 00 00 00"
                     "  01 00 00 00 42 00 01 01 00 00 00 02 00 00 00 78 79"));
}

TEST(QuestLog, LoadingOverwritesInPlace) {
  QuestLog stored;
  stored.add("Only", Section::Mission);
  stored.addEntry("Only", "one");
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("game/quests");
    stored.save(s);
  });

  QuestLog log;
  // The target starts with more topics and entries than the save, so any leftover would show in
  // the checks.
  for (const char* n : {"X", "Y", "Z"}) {
    log.add(n, Section::Note);
    log.addEntry(n, "a");
    log.addEntry(n, "b");
  }
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setEntry("game/quests");
  log.load(fin);
  ASSERT_EQ(log.questCount(), 1u);
  EXPECT_EQ(log.quest(0).name, "Only");
  EXPECT_EQ(log.quest(0).section, Section::Mission);
  EXPECT_EQ(log.quest(0).status, Status::Running);
  EXPECT_EQ(log.quest(0).entry, std::vector<std::string>{"one"});
}

TEST(QuestLog, CorruptCountsFailBeforeSizing) {
  const std::vector<uint8_t> cases[] = {
      hexBytes("ff ff ff 0f"),                                      // quests the entry cannot hold
      hexBytes("01 00 00 00 01 00 00 00 41 00 01 ff ff ff 3f 00"),  // entries likewise
  };
  for (auto& body : cases) {
    const auto zip = SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("game/quests");
      s.writeBytes(body.data(), body.size());
    });
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setEntry("game/quests");
    QuestLog log;
    EXPECT_THROW(log.load(fin), std::runtime_error);
    // The second case has a valid quest count of 1 and fails only at its entries, so one quest may
    // already exist.
    EXPECT_LE(log.questCount(), 1u);
  }
}

}  // namespace
