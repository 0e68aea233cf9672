#include "utils/crashlog.h"

#include "commandline.h"

#include <game_kit/childprocess.h>
#include <skarda_kit/host_folder.h>

#include <Vantor/utility/widepath.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Windows has no fork: a crash test starts this same program again with the variable naming what
// the child is to do, and the child does it before GoogleTest starts, never returning to it.
constexpr const char* kChildVariable = "BRISVELDAN_CRASH_CHILD";

[[gnu::noinline]] void faultByWritingToNull() {
  // Through a volatile pointer, so the compiler cannot see the null and emit a trap instead.
  volatile int* volatile target = nullptr;
  *target                       = 1;
}

[[gnu::noinline]] void divideByZero() {
  volatile int zero = 0;
  volatile int one  = 1;
  one               = one / zero;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
// Recurses until the stack runs out; the depth pointer keeps the compiler from seeing the end.
[[gnu::noinline]] int recurse(volatile int* depth) {
  volatile char pad[4096];
  pad[0] = char(*depth);
  *depth = *depth + 1;
  return recurse(depth) + pad[0];
}
#pragma GCC diagnostic pop

[[noreturn]] void throwUncaught(void (*thrower)()) {
  // noexcept turns the escaping exception into a terminate call with the exception in flight
  [&]() noexcept { thrower(); }();
  std::abort();
}

struct ChildBody {
  const char* name;
  void (*body)();
};

const ChildBody kChildBodies[] = {
    {"access violation", [] { faultByWritingToNull(); }},
    {"divide by zero", [] { divideByZero(); }},
    {"access violation on a thread",
     [] {
       std::thread t([] { faultByWritingToNull(); });
       t.join();
     }},
    {"stack overflow",
     [] {
       volatile int depth = 0;
       recurse(&depth);
     }},
    {"raise SIGSEGV", [] { std::raise(SIGSEGV); }},
    {"raise SIGABRT", [] { std::raise(SIGABRT); }},
    {"raise SIGFPE", [] { std::raise(SIGFPE); }},
    {"abort", [] { std::abort(); }},
    {"runtime error", [] { throwUncaught([] { throw std::runtime_error("boom"); }); }},
    {"int", [] { throwUncaught([] { throw 5; }); }},
    {"missing game", [] { throwUncaught([] { throw MorrakNotFoundException(); }); }},
    {"dump stack", [] { CrashLog::dumpStack("manual", nullptr); }},
};

bool runChildWhenAsked() {
  const char* wanted = std::getenv(kChildVariable);
  if (wanted == nullptr) return false;
  for (const ChildBody& c : kChildBodies) {
    if (std::string_view(wanted) != c.name) continue;
    CrashLog::setup();
    CrashLog::setGpu("TestGPU");
    c.body();
    std::cout.flush();
    ::ExitProcess(0);
  }
  std::cerr << "no crash child named " << wanted << "\n";
  ::ExitProcess(2);
}

[[maybe_unused]] const bool inChild = runChildWhenAsked();

std::string selfPath() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Vantor::WidePath::toUtf8(std::wstring(path, n));
}

struct Crash {
  game_kit::ChildResult result;
  std::optional<std::string> crashLog;
};

Crash crashIn(const std::string& child) {
  skarda_kit::HostFolder cwd;
  Crash c;
  c.result   = game_kit::runProgram(selfPath(), {}, cwd.path(), {{kChildVariable, child}});
  c.crashLog = game_kit::readFile(cwd / "crash.log");
  return c;
}

// The frame lines of a report: those that start with "#<index> ".
std::vector<std::string> frameLines(const std::string& report) {
  std::vector<std::string> frames;
  size_t at = 0;
  while (at < report.size()) {
    const size_t end       = report.find('\n', at);
    const std::string line = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.size() > 1 && line[0] == '#' && line[1] >= '0' && line[1] <= '9') frames.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return frames;
}

// The frame's text after "#<index> ".
std::string frameText(const std::string& line) {
  const size_t space = line.find(' ');
  return space == std::string::npos ? std::string() : line.substr(space + 1);
}

constexpr int kAbortCode = 3;  // the C library's exit code for abort() and a raised signal

TEST(CrashLogWindows, ProcessorExceptionsReportTheirCodeAndTheFaultingFrame) {
  struct Case {
    const char* child;
    DWORD code;
    const char* detail;
    const char* faultingFunction;  // expected in the first frame when the build's symbols name it
  } cases[] = {
      {"access violation", EXCEPTION_ACCESS_VIOLATION,
       "exception 0xC0000005 (EXCEPTION_ACCESS_VIOLATION) at ", "faultByWritingToNull"},
      // no start-up code of the C library below a thread's function: the filter hears of it first
      {"access violation on a thread", EXCEPTION_ACCESS_VIOLATION,
       "exception 0xC0000005 (EXCEPTION_ACCESS_VIOLATION) at ", "faultByWritingToNull"},
      {"divide by zero", EXCEPTION_INT_DIVIDE_BY_ZERO,
       "exception 0xC0000094 (EXCEPTION_INT_DIVIDE_BY_ZERO) at ", "divideByZero"},
  };
  const std::string self = selfPath();
  for (auto& c : cases) {
    SCOPED_TRACE(c.child);
    const Crash crash = crashIn(c.child);
    EXPECT_EQ(DWORD(crash.result.exitCode), c.code);
    ASSERT_TRUE(crash.crashLog);
    const std::string& log   = *crash.crashLog;
    const std::string header = std::string("---crashlog(ExceptionFilter)---\n") + c.detail + "0x";
    ASSERT_EQ(log.substr(0, header.size()), header) << log;
    // the same report on the console, after a line end and before one
    EXPECT_EQ(crash.result.out, "\n" + log + "\n");
    EXPECT_NE(log.find("\nGPU: TestGPU\n"), std::string::npos) << log;

    // The walk starts where the exception happened, in this program, not in the filter or the
    // system's dispatcher below it.
    const size_t at         = header.size() - 2;
    const std::string where = log.substr(at, log.find_first_of(",\n", at) - at);
    const auto frames       = frameLines(log);
    ASSERT_GE(frames.size(), 2u) << log;
    const std::string first = frameText(frames[0]);
    EXPECT_EQ(frames[0].substr(0, 3), "#0 ") << log;
    EXPECT_EQ(first.substr(0, self.size() + 4), self + "(+0x") << log;
    EXPECT_NE(first.find("[" + where + "]"), std::string::npos) << log;
    const size_t name = first.find("] ");
    if (name != std::string::npos) EXPECT_NE(first.find(c.faultingFunction, name), std::string::npos) << log;
    // and goes on into its callers in this program
    EXPECT_EQ(frameText(frames[1]).substr(0, self.size()), self) << log;
  }
}

TEST(CrashLogWindows, StackOverflowStillReports) {
  const Crash crash = crashIn("stack overflow");
  EXPECT_EQ(DWORD(crash.result.exitCode), DWORD(EXCEPTION_STACK_OVERFLOW));
  ASSERT_TRUE(crash.crashLog);
  const std::string header =
      "---crashlog(ExceptionFilter)---\nexception 0xC00000FD (EXCEPTION_STACK_OVERFLOW) at ";
  EXPECT_EQ(crash.crashLog->substr(0, header.size()), header) << *crash.crashLog;
  EXPECT_FALSE(frameLines(*crash.crashLog).empty()) << *crash.crashLog;
}

TEST(CrashLogWindows, SignalsAndTerminateReportOnceThenEnd) {
  struct Case {
    const char* child;
    int exitCode;
    const char* cause;  // null for no report at all
  } cases[] = {
      {"raise SIGSEGV", kAbortCode, "SIGSEGV"},
      {"raise SIGABRT", kAbortCode, "SIGABRT"},
      {"raise SIGFPE", kAbortCode, "SIGFPE"},
      {"abort", kAbortCode, "SIGABRT"},
      // the terminate report's own abort reports nothing more
      {"runtime error", kAbortCode, "std::runtime_error(boom)"},
      {"int", kAbortCode, "std::terminate"},
      {"missing game", kAbortCode, nullptr},
      {"dump stack", 0, "manual"},
  };
  const std::string self = selfPath();
  for (auto& c : cases) {
    SCOPED_TRACE(c.child);
    const Crash crash = crashIn(c.child);
    EXPECT_EQ(crash.result.exitCode, c.exitCode);
    if (c.cause == nullptr) {
      EXPECT_EQ(crash.result.out, "");
      EXPECT_FALSE(crash.crashLog);
      continue;
    }
    ASSERT_TRUE(crash.crashLog);
    const std::string report = "---crashlog(" + std::string(c.cause) + ")---\nGPU: TestGPU\n#0 ";
    EXPECT_EQ(crash.crashLog->substr(0, report.size()), report) << *crash.crashLog;
    EXPECT_EQ(crash.result.out, "\n" + *crash.crashLog + "\n");
    bool inProgram = false;
    for (const std::string& f : frameLines(*crash.crashLog))
      inProgram = inProgram || frameText(f).substr(0, self.size()) == self;
    EXPECT_TRUE(inProgram) << *crash.crashLog;
  }
}

}  // namespace
