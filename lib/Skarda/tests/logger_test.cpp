/*
 * Tests level filtering, message formatting and sink handling through the static Logger functions.
 * The callback and the level are process-wide, so whatever one test installs would be seen by the
 * next. Tests that install a sink through Logger itself therefore end by setting an empty callback
 * at INFO; several others record messages with a LogCapture.
 */
#include <skarda/logger.h>
#include <skarda/vfs.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {
using skarda::Logger;
using skarda::LogLevel;
using skarda_kit::LogCapture;

TEST(LogLevel, ValuesAndAliases) {
  EXPECT_EQ(static_cast<int>(LogLevel::ERROR), 0);
  EXPECT_EQ(static_cast<int>(LogLevel::WARNING), 1);
  EXPECT_EQ(static_cast<int>(LogLevel::INFO), 2);
  EXPECT_EQ(static_cast<int>(LogLevel::DEBUG), 3);
  EXPECT_EQ(static_cast<int>(LogLevel::TRACE), 4);
  EXPECT_EQ(LogLevel::error, LogLevel::ERROR);
  EXPECT_EQ(LogLevel::warn, LogLevel::WARNING);
  EXPECT_EQ(LogLevel::info, LogLevel::INFO);
  EXPECT_EQ(LogLevel::debug, LogLevel::DEBUG);
  static_assert(sizeof(LogLevel) == 1);
}

TEST(Logger, WithoutCallbackNothingIsDeliveredAndLevelStartsAtInfo) {
  // The process starts with no sink; any test that installs one removes it again.
  EXPECT_EQ(Logger::level(), LogLevel::INFO);
  Logger::log(LogLevel::ERROR, "Test", "dropped %d", 1);  // must not crash
}

TEST(Logger, DeliversUpToTheLevel) {
  LogCapture capture(LogLevel::INFO);
  // Lower numbers are more severe: with the limit at INFO (2), levels 0 to 2 arrive, while DEBUG
  // (3) and TRACE (4) are dropped.
  for (auto level : {LogLevel::ERROR, LogLevel::WARNING, LogLevel::INFO, LogLevel::DEBUG, LogLevel::TRACE})
    Logger::log(level, "Test", "level %d", static_cast<int>(level));

  const std::vector<LogCapture::Entry> expected = {{LogLevel::ERROR, "Test", "level 0"},
                                                   {LogLevel::WARNING, "Test", "level 1"},
                                                   {LogLevel::INFO, "Test", "level 2"}};
  EXPECT_EQ(capture.entries(), expected);
}

TEST(Logger, SetReplacesThePreviousCallback) {
  int first = 0, second = 0;
  Logger::set(LogLevel::INFO, [&](LogLevel, const char*, const char*) { ++first; });
  Logger::set(LogLevel::INFO, [&](LogLevel, const char*, const char*) { ++second; });
  Logger::log(LogLevel::INFO, "Test", "once");
  // The lambdas refer to locals of this test, so the installed one must be gone before they are.
  Logger::set(LogLevel::INFO, {});
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(Logger, LongMessagesAreCutTo4094Characters) {
  LogCapture capture;
  // The cut falls past the change of letter: 4000 a's and the first 94 b's survive, the other 906
  // are lost.
  const std::string text = std::string(4000, 'a') + std::string(1000, 'b');
  Logger::log(LogLevel::ERROR, "Test", "%s", text.c_str());
  ASSERT_EQ(capture.entries().size(), 1u);
  EXPECT_EQ(capture.entries()[0].text, text.substr(0, 4094));
}

TEST(Logger, UseLoggerJoinsNameAndMessage) {
  std::vector<std::pair<LogLevel, std::string>> got;
  Logger::use_logger([&](LogLevel level, const std::string& text) { got.emplace_back(level, text); });
  EXPECT_EQ(Logger::level(), LogLevel::INFO);

  skarda::Vfs vfs;
  // Flags 0x51 make the mount itself log a warning, so the text comes from library code and not
  // from a direct Logger::log call.
  const auto image = skarda_kit::VdfBuilder({skarda_kit::VdfItem::file("A.TGA", "x")}).flags(0x51).build();
  vfs.mount_disk(image.data(), image.size(), skarda::VfsOverwriteBehavior::OLDER);
  // The sink is removed ahead of the ASSERT, which returns on failure and would otherwise leave a
  // callback referring to a dead vector.
  Logger::set(LogLevel::INFO, {});

  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].first, LogLevel::WARNING);
  EXPECT_EQ(got[0].second, "Vfs: Unknown volume flags: 0x51 (81), assuming uncompressed");
}

TEST(Logger, DefaultSinkWritesTimeLevelNameAndMessage) {
  Logger::set_default(LogLevel::TRACE);
  EXPECT_EQ(Logger::level(), LogLevel::TRACE);
  Logger::use_default_logger();
  EXPECT_EQ(Logger::level(), LogLevel::INFO);

  testing::internal::CaptureStderr();
  // The first two messages go straight to the default sink; the third reaches the same sink
  // through Logger::log.
  skarda::sr_internal_logger_default(LogLevel::WARNING, "Vfs", "hello");
  skarda::sr_internal_logger_default(static_cast<LogLevel>(9), "Vfs", "never");
  Logger::log(LogLevel::ERROR, "Mesh", "through %s", "log");
  const std::string out = testing::internal::GetCapturedStderr();
  Logger::set(LogLevel::INFO, {});

  EXPECT_NE(out.find("[\033[35m\033[1mSkarda\033[0m] (\033[33mWARNING\033[0m) \u203a Vfs: hello\n"),
            std::string::npos)
      << out;
  // ERROR is padded with two blanks to the seven letters of WARNING, which keeps the columns
  // aligned.
  EXPECT_NE(out.find("(\033[31mERROR  \033[0m) \u203a Mesh: through log\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("never"), std::string::npos);
  // Three time stamps: the unknown level still writes its time, nothing else.
  std::size_t stamps = 0;
  for (auto at = out.find("\033[90m"); at != std::string::npos; at = out.find("\033[90m", at + 1)) ++stamps;
  EXPECT_EQ(stamps, 3u);
  EXPECT_EQ(out.substr(0, 5), "\033[90m");
  // The escape sequence takes characters 0 to 4 and a four-digit year 5 to 8, which puts the dash
  // at 9.
  EXPECT_EQ(out[9], '-');  // "\033[90m2026-..."
}

// Two threads log 3000-character messages at once. A text buffer shared without locking could show
// up as a mixed message, and a lost call as fewer than 600 entries.
TEST(Logger, ConcurrentLongMessagesArriveIntact) {
  LogCapture capture;
  constexpr int per_thread = 300;
  auto worker              = [](char fill) {
    const std::string text(3000, fill);
    for (int i = 0; i < per_thread; ++i) Logger::log(LogLevel::INFO, "Test", "%s", text.c_str());
  };
  std::thread a(worker, 'a'), b(worker, 'b');
  a.join();
  b.join();

  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u * per_thread);
  int as = 0, bs = 0;
  for (const auto& e : entries) {
    if (e.text == std::string(3000, 'a'))
      ++as;
    else if (e.text == std::string(3000, 'b'))
      ++bs;
    else
      ADD_FAILURE() << "mixed message";
  }
  EXPECT_EQ(as, per_thread);
  EXPECT_EQ(bs, per_thread);
}

TEST(Logger, SinkMayLogFromItsCallback) {
  std::vector<std::string> got;
  Logger::set(LogLevel::INFO, [&](LogLevel, const char*, const char* text) {
    // The inner call completes before the outer text is stored, hence the order inner, outer. The
    // text check ends the recursion after one step.
    if (std::string(text) == "outer") Logger::log(LogLevel::INFO, "Test", "inner");
    got.emplace_back(text);  // the outer text must not have been overwritten by the inner call
  });
  Logger::log(LogLevel::INFO, "Test", "outer");
  Logger::set(LogLevel::INFO, {});
  EXPECT_EQ(got, (std::vector<std::string>{"inner", "outer"}));
}
}  // namespace
