#pragma once

#include <iosfwd>
#include <string_view>

// Turns a fatal failure into a report on standard output and in "crash.log": the cause, the GPU in
// use, the GPU driver's log when there is one, and the failing thread's stack; then the process ends.
namespace CrashLog {

// Installs, on Windows, the unhandled-exception filter; then the signal handlers (on Linux on an
// alternate stack) and the terminate handler.
void setup();
// Keeps the first 63 characters of the name for later reports; an empty name changes nothing.
void setGpu(std::string_view name);
// Writes one report with the given cause and optional GPU log; the process goes on.
void dumpStack(const char* sig, const char* extGpuLog);

void writeSysInfo(std::ostream& out);
void tracebackGpu(std::ostream& out, const char* extGpuLog);

// The cause a terminate report names for the exception in flight (cut to 127 characters), or null
// for the exception that ends the process without a report.
const char* terminateCause(char (&buf)[128], const char*& extGpuLog);

}  // namespace CrashLog
