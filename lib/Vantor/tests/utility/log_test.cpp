/*
 * Checks how log messages are formatted, split into lines and delivered to the console and to a
 * callback. The callback is static state shared by all tests, and the ones set here refer to
 * locals or to the fixture, so each has to be removed before those die. capture does this around a
 * piece of logging and keeps the lines and both streams for comparison; formatted does it for a
 * single value.
 */
#include <Vantor/utility/log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Vantor::Log;

namespace {

struct Line {
  Log::Mode mode;
  std::string text;
  // Lets EXPECT_EQ compare whole vectors of lines.
  bool operator==(const Line&) const = default;
};

// GoogleTest finds this by its name and argument type; the text is quoted, so an embedded newline
// stays visible in a failure message.
void PrintTo(const Line& l, std::ostream* os) {
  *os << int(l.mode) << ":" << testing::PrintToString(l.text);
}

// Records what the callback receives and what reaches stdout and stderr while a test logs.
class LogOutput : public testing::Test {
 protected:
  std::vector<Line> lines;
  std::string out, err;

  template <class F>
  void capture(F&& logSomething) {
    // Allows several captures in one test, each starting with no lines.
    lines.clear();
    // The text is copied into the Line, so nothing depends on the pointer after the callback
    // returns.
    Log::setOutputCallback([this](Log::Mode mode, const char* text) { lines.push_back({mode, text}); });
    // GoogleTest allows one capture per stream at a time, so logSomething must not start its own.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    logSomething();
    err = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
    Log::setOutputCallback({});
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& l : lines) t.push_back(l.text);
    return t;
  }

  // Undoes the line breaks, for values too long for one line.
  std::string joined() const {
    std::string all;
    for (const auto& l : lines) all += l.text;
    return all;
  }

  // Also covers a test that ends while its own callback is still set.
  void TearDown() override { Log::setOutputCallback({}); }
};

TEST_F(LogOutput, NewlinesSplitTextIntoLinesAndEmptyLinesVanish) {
  struct Case {
    const char* in;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\nb", {"a", "b"}}, {"a\n", {"a"}}, {"", {}}, {"\n\n", {}}, {"a\n\nb", {"a", "b"}}, {"\nx", {"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    capture([&] { Log::i(c.in); });
    EXPECT_EQ(texts(), c.lines);
    std::string expectedOut;
    // Each line is printed with exactly one newline, so "a" and "a\n" look the same on the
    // console.
    for (const auto& l : c.lines) expectedOut += l + "\n";
    EXPECT_EQ(out, expectedOut);
  }
  capture([] { Log::i(std::string_view("a\nb")); });
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b"}));
  capture([] { Log::i(std::string("x\ny")); });
  EXPECT_EQ(texts(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(LogOutput, LongTextContinuesOnTheNextLine) {
  struct Case {
    size_t length;
    std::vector<size_t> lineLengths;
  };
  // A line holds at most 255 characters: 600 splits into 255, 255 and 90, and nothing is lost.
  const Case cases[] = {{255, {255}}, {256, {255, 1}}, {300, {255, 45}}, {600, {255, 255, 90}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'q');
    capture([&] { Log::i(text); });
    std::vector<size_t> got;
    for (const auto& l : lines) got.push_back(l.text.size());
    EXPECT_EQ(got, c.lineLengths);
  }
  // A message of many arguments breaks the same way, even inside a number.
  capture([] { Log::i(std::string(254, 'q'), int32_t(1234)); });
  // After 254 letters there is room for one more character, so the number breaks after its first
  // digit.
  EXPECT_EQ(texts(), (std::vector<std::string>{std::string(254, 'q') + "1", "234"}));
}

// Returns what the callback receives for one value, joined if it spans several lines. Stdout is
// captured to keep the test output quiet, and its content is dropped.
template <class T>
std::string formatted(T value) {
  std::string text;
  Log::setOutputCallback([&](Log::Mode, const char* t) { text += t; });
  testing::internal::CaptureStdout();
  Log::i(value);
  testing::internal::GetCapturedStdout();
  // The callback refers to the local text, so it has to go before the function returns.
  Log::setOutputCallback({});
  return text;
}

TEST_F(LogOutput, EachArgumentTypeHasItsForm) {
  // The type decides the form: char(65) prints a letter, uint8_t(65) a number. Pointers are padded
  // to 16 hex digits, and a std::string ends at its first NUL, so five characters become "ab".
  const std::pair<std::string, std::string> cases[] = {
      {formatted(int8_t(-128)), "-128"},
      {formatted(int8_t(127)), "127"},
      {formatted(int16_t(-32768)), "-32768"},
      {formatted(int32_t(0)), "0"},
      {formatted(std::numeric_limits<int32_t>::min()), "-2147483648"},
      {formatted(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {formatted(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
      {formatted(uint8_t(65)), "65"},
      {formatted(char(65)), "A"},
      {formatted(uint16_t(65535)), "65535"},
      {formatted(std::numeric_limits<uint32_t>::max()), "4294967295"},
      {formatted(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {formatted(1.5f), "1.500000"},
      {formatted(-2.25), "-2.250000"},
      {formatted(1.0 / 3.0), "0.333333"},
      {formatted(reinterpret_cast<const void*>(16)), "0x0000000000000010"},
      {formatted(reinterpret_cast<int*>(0xABCDEF0123456789ull)), "0xabcdef0123456789"},
      {formatted(static_cast<const void*>(nullptr)), "0x0000000000000000"},
      {formatted(std::string_view("abcdef", 3)), "abc"},
      {formatted(std::string("ab\0cd", 5)), "ab"},
      {formatted(true), "1"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);

  const auto id = std::this_thread::get_id();
  EXPECT_EQ(formatted(id), std::to_string(std::hash<std::thread::id>{}(id)));

  // No separator is put between arguments; the spaces seen here are passed in.
  capture([] { Log::i("x=", int32_t(-5), ' ', uint8_t(7), " f=", 0.5f, '!'); });
  EXPECT_EQ(texts(), (std::vector<std::string>{"x=-5 7 f=0.500000!"}));
}

TEST_F(LogOutput, LargeFloatsPrintEveryDigit) {
  for (double v : {1e15, 1e16, 1e308, DBL_MAX, -DBL_MAX, 123456789.125}) {
    SCOPED_TRACE(v);
    capture([&] { Log::i(v); });
    // DBL_MAX has 309 digits before the point and six after it, 316 characters in all, so it
    // arrives as lines of 255 and 61 and has to be joined.
    EXPECT_EQ(joined(), std::to_string(v));  // std::to_string is "%f" too
  }
}

TEST_F(LogOutput, ACharNewlineIsStoredNotALineEnd) {
  capture([] { Log::i('a', '\n', 'b'); });
  // A newline passed as a char stays inside one line, unlike one within a string, which ends the
  // line.
  EXPECT_EQ(texts(), (std::vector<std::string>{"a\nb"}));
  EXPECT_EQ(out, "a\nb\n");
}

TEST_F(LogOutput, ErrorsGoToStderrTheRestToStdoutAllToTheCallback) {
  capture([] {
    Log::i("info");
    Log::e("error");
    Log::d("debug");
  });
  EXPECT_EQ(out, "info\ndebug\n");
  EXPECT_EQ(err, "error\n");
  EXPECT_EQ(lines, (std::vector<Line>{{Log::Info, "info"}, {Log::Error, "error"}, {Log::Debug, "debug"}}));
}

TEST_F(LogOutput, CallbackMayLogItselfAndCanBeRemoved) {
  std::vector<Line> seen;
  testing::internal::CaptureStdout();
  Log::setOutputCallback([&](Log::Mode mode, const char* text) {
    seen.push_back({mode, text});
    // The condition stops the recursion, as the nested message calls this function again. A logger
    // holding a plain lock during the callback would hang here.
    if (std::string(text) == "outer") Log::d("nested");
  });
  Log::i("outer");
  // Kept to show that "unseen" adds nothing once the callback is gone, though it is still printed.
  const std::vector<Line> afterOuter = seen;
  Log::setOutputCallback({});
  Log::i("unseen");
  const std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(afterOuter, (std::vector<Line>{{Log::Info, "outer"}, {Log::Debug, "nested"}}));
  EXPECT_EQ(seen, afterOuter);
  EXPECT_EQ(printed, "outer\nnested\nunseen\n");
}

TEST_F(LogOutput, ReplacingTheCallbackWhileAnotherThreadLogs) {
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  testing::internal::CaptureStdout();
  std::thread logger([&] {
    while (!stop) Log::i("tick ", int32_t(1));
  });
  for (int n = 0; n < 500; ++n) {
    // Each callback owns state that dies with it; a half-replaced callback would touch freed memory.
    auto tag = std::make_shared<std::string>("tick 1");
    // The callback holds tag by value, so its string lives as long as the callback or a copy of it
    // does.
    Log::setOutputCallback([tag, &delivered](Log::Mode, const char* text) {
      if (*tag == text) ++delivered;
    });
  }
  while (delivered == 0) std::this_thread::yield();
  // Set only after a line was delivered, since all 500 replacements may be over before the thread
  // first logs.
  stop = true;
  // The thread reads stop and its callbacks write delivered, so it must finish before these locals
  // go.
  logger.join();
  Log::setOutputCallback({});
  testing::internal::GetCapturedStdout();
  EXPECT_GT(delivered.load(), 0);
}

}  // namespace
