#include "utils/crashlog.h"

#include "commandline.h"

#include <Vantor/exceptions/exception.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <ostream>
#include <system_error>

namespace {

char gpuName[64] = "?";

constexpr int kMaxFrames = 64;

// An alternate stack for the signal handlers, so a stack overflow still gets its report.
alignas(16) char altStack[64 * 1024];

// Every byte of a report goes out through write(2): the signal path may not touch the heap or stdio,
// and the terminate path writes the same text the same way.
struct Out {
  int fd[2] = {-1, -1};

  void put(const char* s, size_t n) const {
    for (int f : fd) {
      if (f < 0) continue;
      size_t done = 0;
      while (done < n) {
        ssize_t w = ::write(f, s + done, n - done);
        if (w <= 0) break;
        done += size_t(w);
      }
    }
  }
  void put(const char* s) const { put(s, std::strlen(s)); }
};

void putDecimal(const Out& o, unsigned long v) {
  char buf[24];
  size_t at = sizeof(buf);
  do {
    buf[--at] = char('0' + v % 10);
    v /= 10;
  } while (v != 0 && at > 0);
  o.put(buf + at, sizeof(buf) - at);
}

void putHex(const Out& o, uintptr_t v) {
  char buf[20];
  size_t at = sizeof(buf);
  do {
    buf[--at] = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v != 0 && at > 2);
  buf[--at] = 'x';
  buf[--at] = '0';
  o.put(buf + at, sizeof(buf) - at);
}

void putSysInfo(const Out& o) {
  o.put("GPU: ");
  o.put(gpuName);
  o.put("\n");
}

void putGpuLog(const Out& o, const char* extGpuLog) {
  if (extGpuLog == nullptr || extGpuLog[0] == '\0') return;
  o.put("\n---gpulog begin---\n");
  o.put(extGpuLog);
  o.put("\n---gpulog end  ---\n\n");
}

// One frame as "#<index> <module>(<function>+0x<offset>) [0x<address>]". The signal path leaves
// the symbol as the loader reports it; the terminate path demangles it.
void putFrame(const Out& o, int index, void* addr, bool inSignal) {
  o.put("#");
  putDecimal(o, unsigned(index));
  o.put(" ");
  if (inSignal) {
    for (int f : o.fd)
      if (f >= 0) backtrace_symbols_fd(&addr, 1, f);
    return;
  }
  Dl_info info{};
  if (dladdr(addr, &info) != 0) {
    o.put(info.dli_fname ? info.dli_fname : "?");
    o.put("(");
    if (info.dli_sname != nullptr) {
      int status      = 0;
      char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      o.put(status == 0 && demangled ? demangled : info.dli_sname);
      std::free(demangled);
      o.put("+");
      putHex(o, uintptr_t(addr) - uintptr_t(info.dli_saddr));
    } else if (info.dli_fbase != nullptr) {
      o.put("+");
      putHex(o, uintptr_t(addr) - uintptr_t(info.dli_fbase));
    }
    o.put(") [");
  } else {
    o.put("?(");
    o.put(") [");
  }
  putHex(o, uintptr_t(addr));
  o.put("]\n");
}

void putStack(const Out& o, void* const* frames, int count, bool inSignal) {
  for (int i = 0; i < count; ++i) putFrame(o, i, frames[i], inSignal);
}

void report(const char* sig, const char* extGpuLog, bool inSignal) {
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);

  if (!inSignal) {
    std::cout.flush();
    std::fflush(stdout);
  }
  const Out console{{STDOUT_FILENO, -1}};
  console.put("\n---crashlog(");
  console.put(sig);
  console.put(")---\n");
  putSysInfo(console);
  putGpuLog(console, extGpuLog);
  putStack(console, frames, count, inSignal);
  console.put("\n");

  const int file = ::open("crash.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return;
  const Out log{{file, -1}};
  log.put("---crashlog(");
  log.put(sig);
  log.put(")---\n");
  putSysInfo(log);
  putGpuLog(log, extGpuLog);
  putStack(log, frames, count, inSignal);
  ::fsync(file);
  ::close(file);
}

void signalHandler(int sig) {
  // SA_RESETHAND has put the default action back, so the raise below ends the process by it.
  char number[16];
  const char* cause = nullptr;
  switch (sig) {
    case SIGSEGV:
      cause = "SIGSEGV";
      break;
    case SIGABRT:
      cause = "SIGABRT";
      break;
    case SIGFPE:
      cause = "SIGFPE";
      break;
    default: {
      size_t at  = sizeof(number) - 1;
      number[at] = '\0';
      unsigned v = unsigned(sig);
      do {
        number[--at] = char('0' + v % 10);
        v /= 10;
      } while (v != 0 && at > 0);
      cause = number + at;
    }
  }
  report(cause, nullptr, true);
  raise(sig);
}

void abortWithoutHandler() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGABRT, &dfl, nullptr);
  std::abort();
}

void terminateHandler() {
  char buf[128];
  const char* gpuLog = nullptr;
  const char* cause  = CrashLog::terminateCause(buf, gpuLog);
  if (cause != nullptr) report(cause, gpuLog, false);
  abortWithoutHandler();
}

}  // namespace

void CrashLog::setup() {
  // The first call loads the unwinder, which must not happen inside a signal handler.
  void* frames[kMaxFrames];
  backtrace(frames, kMaxFrames);

  stack_t ss{};
  ss.ss_sp    = altStack;
  ss.ss_size  = sizeof(altStack);
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sa.sa_handler = signalHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) sigaction(sig, &sa, nullptr);

  std::set_terminate(terminateHandler);
}

void CrashLog::setGpu(std::string_view name) {
  if (name.empty()) return;
  const size_t n = std::min(name.size(), sizeof(gpuName) - 1);
  std::memcpy(gpuName, name.data(), n);
  gpuName[n] = '\0';
}

void CrashLog::dumpStack(const char* sig, const char* extGpuLog) {
  report(sig, extGpuLog, false);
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
  std::exception_ptr thrown = std::current_exception();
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
