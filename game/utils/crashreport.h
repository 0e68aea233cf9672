#pragma once

#include <cstddef>
#include <cstdint>

// The parts of the crash report that differ by platform (crashlog_posix.cpp, crashlog_win32.cpp),
// and what those share with the report itself (crashlog.cpp). Everything here runs inside a signal
// handler or an unhandled-exception filter too: no heap, no stdio, no locks.
namespace CrashReport {

// A file descriptor, or the value of a HANDLE on Windows; kNone for none.
using Handle             = std::intptr_t;
constexpr Handle kNone   = -1;
constexpr int kMaxFrames = 64;

// Every byte of a report goes out through the system's plain write: the fault path may not touch
// the heap or stdio, and the terminate path writes the same text the same way.
struct Out {
  Handle to = kNone;

  void put(const char* s, size_t n) const;
  void put(const char* s) const;
};

void putDecimal(const Out& o, unsigned long v);
void putHex(const Out& o, uintptr_t v);

// The frames of one stack, innermost first.
struct Stack {
  void* frames[kMaxFrames];
  int count = 0;
};

// Writes one report to standard output and to "crash.log": "---crashlog(<cause>)---", the line
// `detail` when there is one, the GPU, its log, and the stack of the calling thread.
void report(const char* cause, const char* detail, const char* extGpuLog, bool inFault);
// The same with a stack the caller collected (the faulting code's, when the handler runs on
// frames of the system's own on top of it).
void report(const char* cause, const char* detail, const char* extGpuLog, bool inFault, const Stack& stack);

// A signal's cause: "SIGSEGV", "SIGABRT", "SIGFPE", or the decimal number of any other, which is
// then built in `number`.
const char* signalCause(int sig, char (&number)[16]);

// The platform's side.
Handle console();
// "crash.log" in the working folder, created or emptied; kNone when it cannot be.
Handle createLog();
void writeAll(Handle h, const char* s, size_t n);
// Puts the log on the disk and closes it.
void closeLog(Handle h);
int captureStack(void** frames, int max);
// One frame after its "#<index> ": module, symbol and offset where the system tells them, and
// the address. In a fault, only what is safe there.
void putFrame(const Out& o, void* addr, bool inFault);
// Installs what reports a fault: the signal handlers, and on Windows first the unhandled-exception
// filter.
void installFaultHandlers();
// Ends the process as abort() does, without a report of the abort itself.
[[noreturn]] void abortWithoutHandler();

}  // namespace CrashReport
