/*
 * Crashes child processes in chosen ways and checks what they leave behind: the ending signal, the
 * report on standard output and the copy in crash.log. The handlers are installed in the child
 * only, so the test process keeps its own signal and terminate behaviour. Each child runs in a
 * fresh folder, and the parent reads the file after the child has ended. The console copy is the
 * file's text with one newline before and one after it, which is why the comparisons shift by one
 * character.
 */
#include "utils/crashlog.h"

#include "commandline.h"

#include <game_kit/childprocess.h>
#include <skarda_kit/host_folder.h>

#include <Vantor/exceptions/exception.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <system_error>

namespace {

using game_kit::ChildResult;

struct Crash {
  ChildResult result;
  // Empty when the child left no crash.log, which is what the missing game case expects.
  std::optional<std::string> crashLog;
};

// Runs the body in a child with the handlers installed and its own working directory.
Crash crashIn(const std::function<void()>& body, std::string_view gpu = {}) {
  skarda_kit::HostFolder cwd;
  Crash c;
  // The default empty GPU name leaves "?" in place, so only tests that pass a name see one in the
  // report.
  c.result   = game_kit::runInChild(cwd.path(), [&] {
    CrashLog::setup();
    CrashLog::setGpu(gpu);
    body();
  });
  c.crashLog = game_kit::readFile(cwd / "crash.log");
  return c;
}

std::string header(const std::string& cause) {
  return "---crashlog(" + cause + ")---\n";
}

[[noreturn]] void throwUncaught(const std::function<void()>& thrower) {
  // noexcept turns the escaping exception into a terminate call with the exception in flight
  [&]() noexcept { thrower(); }();
  // Reached only if the thrower returns normally; it keeps the noreturn promise.
  std::abort();
}

TEST(CrashLogGpu, NameCutAndKept) {
  // The name is process-wide, so it changes only in a child and every other test sees "?".
  skarda_kit::HostFolder cwd;
  const auto r = game_kit::runInChild(cwd.path(), [] {
    CrashLog::writeSysInfo(std::cout);
    // Only 63 of the 100 characters survive. The later empty name must not overwrite "llvmpipe".
    CrashLog::setGpu(std::string(100, 'g'));
    CrashLog::writeSysInfo(std::cout);
    CrashLog::setGpu("llvmpipe");
    CrashLog::setGpu("");
    CrashLog::writeSysInfo(std::cout);
  });
  EXPECT_EQ(r.out, "GPU: ?\nGPU: " + std::string(63, 'g') + "\nGPU: llvmpipe\n");

  std::ostringstream none, gpuLog;
  // Null and empty logs must write nothing at all, not even the begin and end lines.
  CrashLog::tracebackGpu(none, nullptr);
  CrashLog::tracebackGpu(none, "");
  EXPECT_EQ(none.str(), "");
  CrashLog::tracebackGpu(gpuLog, "fault at 0x10");
  EXPECT_EQ(gpuLog.str(), "\n---gpulog begin---\nfault at 0x10\n---gpulog end  ---\n\n");
}

TEST(CrashLogTerminate, CauseByExceptionKind) {
  // Derived types decide these cases. A range_error is reported as its base runtime_error, but
  // system_error, also a runtime_error, needs its own name and so must be recognised first. In the
  // last case "std::runtime_error(" takes 19 of the 127 characters, leaving 108 x's and no closing
  // bracket.
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string cause;
  } cases[] = {
      {"runtime", [] { throw std::runtime_error("boom"); }, "std::runtime_error(boom)"},
      {"range error is a runtime error", [] { throw std::range_error("invalid utf-8"); },
       "std::runtime_error(invalid utf-8)"},
      {"system error before runtime",
       [] { throw std::system_error(std::make_error_code(std::errc::io_error), "disk"); },
       "std::system_error(disk: " + std::make_error_code(std::errc::io_error).message() + ")"},
      {"logic", [] { throw std::logic_error("bad"); }, "std::logic_error(bad)"},
      {"bad alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc(std::bad_alloc)"},
      {"exception", [] { throw std::exception(); }, "std::exception(std::exception)"},
      {"texture cast",
       [] { throw Vantor::BadTextureCastException("Cannot cast swapchain image to Texture2d"); },
       "BadTextureCastException(Cannot cast swapchain image to Texture2d)"},
      {"int", [] { throw 5; }, "std::terminate"},
      {"no exception", [] { std::terminate(); }, "std::terminate"},
      {"cut to 127", [] { throw std::runtime_error(std::string(300, 'x')); },
       ("std::runtime_error(" + std::string(300, 'x')).substr(0, 127)},
  };
  for (auto& c : cases) {
    Crash crash = crashIn([&] { throwUncaught(c.thrower); }, "TestGPU");
    EXPECT_EQ(crash.result.signal, SIGABRT) << c.name;
    const std::string report = header(c.cause) + "GPU: TestGPU\n";
    EXPECT_EQ(crash.result.out.substr(0, report.size() + 1), "\n" + report) << c.name;
    // Has to stop the test here, since the next checks dereference the optional.
    ASSERT_TRUE(crash.crashLog) << c.name;
    EXPECT_EQ(crash.crashLog->substr(0, report.size()), report) << c.name;
    // the same frames in both
    EXPECT_EQ(crash.result.out.substr(1 + report.size()), crash.crashLog->substr(report.size()) + "\n")
        << c.name;
    EXPECT_NE(crash.crashLog->find("#0 "), std::string::npos) << c.name;
  }
}

TEST(CrashLogTerminate, DeviceLostCarriesTheDriverLog) {
  Crash crash = crashIn(
      [] { throwUncaught([] { throw Vantor::DeviceLostException("lost", "page fault\nat 0x40"); }); });
  // The driver log stands between the GPU line and the first stack frame, its own line breaks
  // kept.
  const std::string report = header("DeviceLostException(lost)") +
                             "GPU: ?\n\n---gpulog begin---\npage fault\nat 0x40\n---gpulog end  ---\n\n#0 ";
  EXPECT_EQ(crash.result.signal, SIGABRT);
  EXPECT_EQ(crash.result.out.substr(0, report.size() + 1), "\n" + report);
  ASSERT_TRUE(crash.crashLog);
  EXPECT_EQ(crash.crashLog->substr(0, report.size()), report);
}

TEST(CrashLogTerminate, MissingGameEndsWithoutAReport) {
  Crash crash = crashIn([] { throwUncaught([] { throw MorrakNotFoundException(); }); });
  // The process still ends by SIGABRT, so the abort signal must stay silent here too, not just the
  // terminate report.
  EXPECT_EQ(crash.result.signal, SIGABRT);
  EXPECT_EQ(crash.result.out, "");
  EXPECT_FALSE(crash.crashLog);
}

TEST(CrashLogSignals, ReportThenEndByTheSignal) {
  struct Case {
    int sig;
    const char* cause;
  } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"}, {SIGBUS, "7"}, {SIGILL, "4"}};
  // SIGBUS and SIGILL are reported by number, the others by name; 7 and 4 are their values on
  // common Linux targets.
  for (auto& c : cases) {
    Crash crash = crashIn([&] { raise(c.sig); });
    // The report must not swallow the signal: the parent has to see the child die of the same one.
    EXPECT_EQ(crash.result.signal, c.sig) << c.cause;
    const std::string report = header(c.cause) + "GPU: ?\n#0 ";
    EXPECT_EQ(crash.result.out.substr(0, report.size() + 1), "\n" + report) << c.cause;
    ASSERT_TRUE(crash.crashLog) << c.cause;
    EXPECT_EQ(crash.crashLog->substr(0, report.size()), report) << c.cause;
    EXPECT_EQ(crash.result.out.substr(1), *crash.crashLog + "\n") << c.cause;
  }
}

// Recurses until the stack runs out; the depth pointer keeps the compiler from seeing the end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int recurse(volatile int* depth) {
  // Each call uses at least 4096 bytes, so a stack of 8 MiB, for example, is gone before 2048
  // calls.
  volatile char pad[4096];
  pad[0] = char(*depth);
  *depth = *depth + 1;
  // Adding pad[0] after the call leaves work to do on return, so it is not a plain tail call that
  // could reuse the frame.
  return recurse(depth) + pad[0];
}
#pragma GCC diagnostic pop

// With the normal stack used up, a handler can only run on an alternate signal stack, so this
// fails if that setup is lost.
TEST(CrashLogSignals, StackOverflowStillReports) {
  Crash crash = crashIn([] {
    volatile int depth = 0;
    recurse(&depth);
  });
  EXPECT_EQ(crash.result.signal, SIGSEGV);
  ASSERT_TRUE(crash.crashLog);
  EXPECT_EQ(crash.crashLog->substr(0, header("SIGSEGV").size()), header("SIGSEGV"));
}

TEST(CrashLogReport, DumpStackReturnsAndNamesTheProgram) {
  Crash crash = crashIn([] { CrashLog::dumpStack("manual", nullptr); });
  // Unlike the crash paths, a direct dump returns to its caller and the child ends normally.
  EXPECT_EQ(crash.result.exitCode, 0);
  ASSERT_TRUE(crash.crashLog);
  EXPECT_EQ(crash.crashLog->substr(0, header("manual").size()), header("manual"));
  // the terminate and report path demangles: the test's own function appears by name
  EXPECT_NE(crash.crashLog->find("CrashLog::dumpStack(char const*, char const*)"), std::string::npos)
      << *crash.crashLog;
}

}  // namespace
