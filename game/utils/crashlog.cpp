/*
 * Builds the crash report and writes it twice, to the console and then to the log file. The
 * terminate handler, the platform's fault handlers and dumpStack all end in CrashReport::report,
 * which lays out cause, detail, GPU name, GPU log and stack frames through Out. The report's own
 * text is formatted in stack buffers and written straight to a handle, since a fault may have
 * broken the heap. setGpu fills a static buffer that later reports read without a lock.
 */
#include "utils/crashlog.h"

#include "commandline.h"
#include "utils/crashreport.h"

#include <Vantor/exceptions/exception.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <ostream>
#include <system_error>

namespace {

// Stays zero-terminated; reports show "?" until setGpu has been given a name.
char gpuName[64] = "?";

void putSysInfo(const CrashReport::Out& o) {
  o.put("GPU: ");
  o.put(gpuName);
  o.put("\n");
}

void putGpuLog(const CrashReport::Out& o, const char* extGpuLog) {
  if (extGpuLog == nullptr || extGpuLog[0] == '\0') return;
  o.put("\n---gpulog begin---\n");
  o.put(extGpuLog);
  o.put("\n---gpulog end  ---\n\n");
}

void putHeader(const CrashReport::Out& o, const char* cause, const char* detail) {
  o.put("---crashlog(");
  o.put(cause);
  o.put(")---\n");
  if (detail != nullptr) {
    o.put(detail);
    o.put("\n");
  }
}

void putStack(const CrashReport::Out& o, void* const* frames, int count, bool inFault) {
  for (int i = 0; i < count; ++i) {
    o.put("#");
    CrashReport::putDecimal(o, unsigned(i));
    o.put(" ");
    CrashReport::putFrame(o, frames[i], inFault);
  }
}

// The cause may point into buf, so buf has to outlive the report. A null cause skips the report
// but still aborts; the SIGABRT handler is removed first, or it would write a second report.
void terminateHandler() {
  char buf[128];
  const char* gpuLog = nullptr;
  const char* cause  = CrashLog::terminateCause(buf, gpuLog);
  if (cause != nullptr) CrashReport::report(cause, nullptr, gpuLog, false);
  CrashReport::abortWithoutHandler();
}

}  // namespace

// Text for kNone is dropped, so a missing console doesn't keep the report from reaching the log.
void CrashReport::Out::put(const char* s, size_t n) const {
  if (to != kNone) writeAll(to, s, n);
}

void CrashReport::Out::put(const char* s) const {
  put(s, std::strlen(s));
}

void CrashReport::putDecimal(const Out& o, unsigned long v) {
  char buf[24];
  size_t at = sizeof(buf);
  // Digits are filled in from the end; testing after the first one makes 0 print as "0".
  do {
    buf[--at] = char('0' + v % 10);
    v /= 10;
  } while (v != 0 && at > 0);
  o.put(buf + at, sizeof(buf) - at);
}

void CrashReport::putHex(const Out& o, uintptr_t v) {
  char buf[20];
  size_t at = sizeof(buf);
  do {
    // Stopping at index 2 keeps room for the "0x" put in front: 31 gives 'f', then '1', and prints
    // as "0x1f".
    buf[--at] = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v != 0 && at > 2);
  buf[--at] = 'x';
  buf[--at] = '0';
  o.put(buf + at, sizeof(buf) - at);
}

void CrashReport::report(const char* cause, const char* detail, const char* extGpuLog, bool inFault) {
  Stack stack;
  stack.count = captureStack(stack.frames, kMaxFrames);
  report(cause, detail, extGpuLog, inFault, stack);
}

void CrashReport::report(const char* cause, const char* detail, const char* extGpuLog, bool inFault,
                         const Stack& stack) {
  void* const* frames = stack.frames;
  const int count     = stack.count;

  // The report bypasses the stream buffers, so earlier output is flushed to come before it. In a
  // fault this is skipped, as the interrupted code may hold those buffers' locks.
  if (!inFault) {
    std::cout.flush();
    std::fflush(stdout);
  }
  const Out console{CrashReport::console()};
  console.put("\n");
  putHeader(console, cause, detail);
  putSysInfo(console);
  putGpuLog(console, extGpuLog);
  putStack(console, frames, count, inFault);
  console.put("\n");

  // Opened only after the console copy is out, which therefore survives a failure here.
  const Handle file = createLog();
  if (file == kNone) return;
  const Out log{file};
  putHeader(log, cause, detail);
  putSysInfo(log);
  putGpuLog(log, extGpuLog);
  putStack(log, frames, count, inFault);
  closeLog(file);
}

// For a signal without a case the result points into the caller's `number`, which must outlive it:
// 31 gives "31".
const char* CrashReport::signalCause(int sig, char (&number)[16]) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGFPE:
      return "SIGFPE";
    default:
      break;
  }
  size_t at  = sizeof(number) - 1;
  number[at] = '\0';
  // Negative numbers are no signal any system sends; they print as their unsigned form.
  unsigned v = unsigned(sig);
  do {
    number[--at] = char('0' + v % 10);
    v /= 10;
  } while (v != 0 && at > 0);
  return number + at;
}

void CrashLog::setup() {
  CrashReport::installFaultHandlers();
  std::set_terminate(terminateHandler);
}

void CrashLog::setGpu(std::string_view name) {
  if (name.empty()) return;
  const size_t n = std::min(name.size(), sizeof(gpuName) - 1);
  std::memcpy(gpuName, name.data(), n);
  gpuName[n] = '\0';
}

void CrashLog::dumpStack(const char* sig, const char* extGpuLog) {
  CrashReport::report(sig, nullptr, extGpuLog, false);
}

void CrashLog::writeSysInfo(std::ostream& out) {
  out << "GPU: " << gpuName << std::endl;
}

void CrashLog::tracebackGpu(std::ostream& out, const char* extGpuLog) {
  if (extGpuLog == nullptr || extGpuLog[0] == '\0') return;
  out << std::endl
      << "---gpulog begin---" << std::endl
      << extGpuLog << std::endl
      << "---gpulog end  ---" << std::endl
      << std::endl;
}

const char* CrashLog::terminateCause(char (&buf)[128], const char*& extGpuLog) {
  extGpuLog                 = nullptr;
  // Held here so that the exception can be rethrown below and sorted by its type.
  std::exception_ptr thrown = std::current_exception();
  // This text stands when no exception is in flight or the one thrown isn't a std::exception.
  std::snprintf(buf, sizeof(buf), "std::terminate");
  if (!thrown) return buf;
  try {
    std::rethrow_exception(thrown);
  } catch (const MorrakNotFoundException&) {
    return nullptr;
  } catch (const Vantor::DeviceLostException& e) {
    std::snprintf(buf, sizeof(buf), "DeviceLostException(%s)", e.what());
    // The exception object stays alive while `thrown` holds it, i.e. through the report.
    static std::exception_ptr keep;
    keep      = thrown;
    extGpuLog = e.log();
  } catch (const Vantor::BadTextureCastException& e) {
    std::snprintf(buf, sizeof(buf), "BadTextureCastException(%s)", e.what());
  } catch (const std::system_error& e) {
    // system_error derives from runtime_error, so its handler has to come first; std::exception,
    // the base of them all, comes last.
    std::snprintf(buf, sizeof(buf), "std::system_error(%s)", e.what());
  } catch (const std::runtime_error& e) {
    std::snprintf(buf, sizeof(buf), "std::runtime_error(%s)", e.what());
  } catch (const std::logic_error& e) {
    std::snprintf(buf, sizeof(buf), "std::logic_error(%s)", e.what());
  } catch (const std::bad_alloc& e) {
    std::snprintf(buf, sizeof(buf), "std::bad_alloc(%s)", e.what());
  } catch (const std::exception& e) {
    std::snprintf(buf, sizeof(buf), "std::exception(%s)", e.what());
  } catch (...) {
  }
  return buf;
}
