/*
 * Exercises the logger through its public calls: handler and level are set globally, Dm_report
 * formats a message, and the handler gets it if the level passes. Most tests use a handler that
 * stores the lines in the fixture, one runs two threads at once, and the last reads what the
 * default logger writes to stderr.
 */
#include <sonvek/sonvek.h>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Received {
  std::vector<std::pair<DmLogLevel, std::string>> lines;
};

// Copies the text into a string, since the buffer belongs to the logger. It takes no lock, so it
// suits single-threaded tests only.
void collect(void* context, DmLogLevel level, const char* message) {
  static_cast<Received*>(context)->lines.emplace_back(level, message);
}

class DmLog : public ::testing::Test {
 protected:
  // The logger is global and may still point at this fixture's `received`, so the handler has to
  // go before the fixture does.
  void TearDown() override { Dm_setLogger(DmLogLevel_INFO, nullptr, nullptr); }
  Received received;
};

TEST_F(DmLog, NothingIsReportedWithoutAHandler) {
  Dm_setLogger(DmLogLevel_TRACE, nullptr, &received);
  Dm_report(DmLogLevel_FATAL, "lost %d", 1);
  EXPECT_TRUE(received.lines.empty());
}

TEST_F(DmLog, LevelAboveTheSetOneIsDropped) {
  Dm_setLogger(DmLogLevel_WARN, collect, &received);
  const DmLogLevel all[] = {DmLogLevel_FATAL, DmLogLevel_ERROR, DmLogLevel_WARN,
                            DmLogLevel_INFO,  DmLogLevel_DEBUG, DmLogLevel_TRACE};
  for (DmLogLevel level : all) Dm_report(level, "level %d", int(level));
  // Less severe levels have higher numbers: FATAL is 10 and WARN is 30. A limit of WARN therefore
  // lets three of the six through.
  ASSERT_EQ(received.lines.size(), 3u);
  EXPECT_EQ(received.lines[0], std::make_pair(DmLogLevel_FATAL, std::string("level 10")));
  EXPECT_EQ(received.lines[2], std::make_pair(DmLogLevel_WARN, std::string("level 30")));
}

TEST_F(DmLog, LongMessageIsCutTo4094Characters) {
  Dm_setLogger(DmLogLevel_INFO, collect, &received);
  const std::string longText(5000, 'x');
  Dm_report(DmLogLevel_INFO, "%s", longText.c_str());
  ASSERT_EQ(received.lines.size(), 1u);
  EXPECT_EQ(received.lines[0].second, std::string(4094, 'x'));
}

void keepOwnText(void* context, DmLogLevel, const char* message) {
  // Each thread checks that the buffer it was handed still holds its own text after the other
  // thread has reported too.
  auto* mismatches = static_cast<std::atomic<int>*>(context);
  std::string copy = message;
  std::this_thread::yield();
  // Yielding between copy and comparison gives the other thread a chance to report; with one
  // shared buffer its text could then appear here.
  if (copy != message) ++*mismatches;
}

TEST_F(DmLog, ThreadsReportIntoTheirOwnBuffers) {
  std::atomic<int> mismatches{0};
  Dm_setLogger(DmLogLevel_INFO, keepOwnText, &mismatches);
  auto run = [](int id) {
    for (int i = 0; i < 2000; ++i) Dm_report(DmLogLevel_INFO, "thread %d line %d", id, i);
  };
  // Both threads are joined before the counter is read and before it goes out of scope, as the
  // handler writes to it.
  std::thread a(run, 1), b(run, 2);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(DmLog, SettingTheLevelKeepsTheHandler) {
  Dm_setLogger(DmLogLevel_ERROR, collect, &received);
  Dm_report(DmLogLevel_DEBUG, "dropped");
  // Changes the level alone; that "kept" arrives shows that both handler and context were left in
  // place.
  Dm_setLoggerLevel(DmLogLevel_DEBUG);
  Dm_report(DmLogLevel_DEBUG, "kept");
  ASSERT_EQ(received.lines.size(), 1u);
  EXPECT_EQ(received.lines[0].second, "kept");
}

// Installs the default logger at TRACE on each call, so no level is filtered out, and returns what
// one report wrote to stderr.
std::string defaultLine(DmLogLevel level, const char* text) {
  Dm_setLoggerDefault(DmLogLevel_TRACE);
  ::testing::internal::CaptureStderr();
  Dm_report(level, "%s", text);
  return ::testing::internal::GetCapturedStderr();
}

TEST_F(DmLog, DefaultLoggerWritesAGreyUtcStampAndTheColouredTag) {
  std::string line = defaultLine(DmLogLevel_INFO, "hello 42");
  // The rest is matched with [\s\S] because a dot does not match the newline that ends the line.
  const std::regex stamp(
      "\x1b\\[90m[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \x1b\\[0m([\\s\\S]*)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, stamp)) << line;
  EXPECT_EQ(match[1].str(), "[\033[35m\033[1mDirectMusic\033[0m] (\033[34mINFO \033[0m) \u203a hello 42\n");

  struct Case {
    int level;
    std::string tag;
  };
  // Tags are padded to five characters, so WARN has a trailing space. TRACE has no colour, and 45,
  // which is no named level, prints five spaces.
  const Case cases[] = {
      {DmLogLevel_FATAL, "\033[31mFATAL\033[0m"},
      {DmLogLevel_ERROR, "\033[31mERROR\033[0m"},
      {DmLogLevel_WARN, "\033[33mWARN \033[0m"},
      {DmLogLevel_DEBUG, "\033[32mDEBUG\033[0m"},
      {DmLogLevel_TRACE, "TRACE"},
      {45, "     "},
  };
  for (const Case& c : cases) {
    std::string text = defaultLine(DmLogLevel(c.level), "m");
    // Searches for the tail only, as the time stamp changes and is checked above.
    EXPECT_NE(text.find("] (" + c.tag + ") \u203a m\n"), std::string::npos) << c.level << ": " << text;
  }
}

}  // namespace
