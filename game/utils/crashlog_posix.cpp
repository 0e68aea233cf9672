#include "utils/crashreport.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// An alternate stack for the signal handlers, so a stack overflow still gets its report.
alignas(16) char altStack[64 * 1024];

void signalHandler(int sig) {
  // SA_RESETHAND has put the default action back, so the raise below ends the process by it.
  char number[16];
  const char* cause = CrashReport::signalCause(sig, number);
  CrashReport::report(cause, nullptr, nullptr, true);
  raise(sig);
}

}  // namespace

CrashReport::Handle CrashReport::console() {
  return STDOUT_FILENO;
}

CrashReport::Handle CrashReport::createLog() {
  const int file = ::open("crash.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return file < 0 ? kNone : file;
}

void CrashReport::writeAll(Handle h, const char* s, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(int(h), s + done, n - done);
    if (w <= 0) break;
    done += size_t(w);
  }
}

void CrashReport::closeLog(Handle h) {
  ::fsync(int(h));
  ::close(int(h));
}

int CrashReport::captureStack(void** frames, int max) {
  return backtrace(frames, max);
}

// "<module>(<function>+0x<offset>) [0x<address>]". The signal path leaves the symbol as the loader
// reports it; the terminate path demangles it.
void CrashReport::putFrame(const Out& o, void* addr, bool inFault) {
  if (inFault) {
    if (o.to != kNone) backtrace_symbols_fd(&addr, 1, int(o.to));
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

void CrashReport::installFaultHandlers() {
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
}

void CrashReport::abortWithoutHandler() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGABRT, &dfl, nullptr);
  std::abort();
}
