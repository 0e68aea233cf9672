/*
 * Formats a report into a per-thread buffer and passes it, with the host's context pointer, to the
 * one handler kept in globals for the whole process. A report returns before any formatting while
 * no handler is set or when its level is numerically above the threshold. The default handler
 * writes a timestamped line to stderr in two calls and holds a mutex across both, so that lines
 * from several threads do not mix.
 */
#include "globals.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>

DmLogLevel DmGlob_logLevel      = DmLogLevel_INFO;
DmLogHandler DmGlob_logCallback = nullptr;
void* DmGlob_logContext         = nullptr;
// One buffer a thread, so reports made at the same time do not overwrite each other. The next
// report on the same thread reuses it, so a handler that keeps the text must copy it.
thread_local char DmGlob_logBuffer[DmGlob_logBufferSize];
// Made by Dm_setLoggerDefault, the one way to the default logger that takes it.
DmMutex DmGlob_stdoutLock = {nullptr};

extern "C" void Dm_setLogger(DmLogLevel level, DmLogHandler handler, void* context) {
  DmGlob_logLevel    = level;
  DmGlob_logCallback = handler;
  DmGlob_logContext  = context;
}

extern "C" void Dm_setLoggerDefault(DmLogLevel level) {
  DmMutex_destroy(&DmGlob_stdoutLock);
  DmMutex_init(&DmGlob_stdoutLock);
  Dm_setLogger(level, DmInt_defaultLogger, nullptr);
}

extern "C" void Dm_setLoggerLevel(DmLogLevel level) {
  DmGlob_logLevel = level;
}

extern "C" void Dm_report(DmLogLevel level, const char* format, ...) {
  if (DmGlob_logCallback == nullptr || level > DmGlob_logLevel) return;
  va_list args;
  va_start(args, format);
  // Text that does not fit is cut off and still ends in a zero byte.
  std::vsnprintf(DmGlob_logBuffer, DmGlob_logBufferSize - 1, format, args);
  va_end(args);
  DmGlob_logCallback(DmGlob_logContext, level, DmGlob_logBuffer);
}

namespace {

// The coloured five-character tag of a level; levels outside the six get a blank tag.
const char* levelTag(DmLogLevel level) {
  switch (level) {
    case DmLogLevel_FATAL:
      return "\033[31mFATAL\033[0m";
    case DmLogLevel_ERROR:
      return "\033[31mERROR\033[0m";
    case DmLogLevel_WARN:
      return "\033[33mWARN \033[0m";
    case DmLogLevel_INFO:
      return "\033[34mINFO \033[0m";
    case DmLogLevel_DEBUG:
      return "\033[32mDEBUG\033[0m";
    case DmLogLevel_TRACE:
      return "TRACE";
  }
  return "     ";
}

}  // namespace

void DmInt_defaultLogger(void*, DmLogLevel level, const char* message) {
  // The calendar of the standard library: gmtime_r is POSIX, and gmtime shares one buffer.
  const auto now = std::chrono::system_clock::now();
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(now - day)};
  // A failed lock still prints the line; the flag then keeps the unlock away from a mutex this
  // call does not hold.
  bool locked = DmMutex_lock(&DmGlob_stdoutLock) == DmResult_SUCCESS;
  std::fprintf(stderr, "\033[90m%04d-%02d-%02d %02d:%02d:%02d \033[0m", int(date.year()),
               int(unsigned(date.month())), int(unsigned(date.day())), int(time.hours().count()),
               int(time.minutes().count()), int(time.seconds().count()));
  std::fprintf(stderr, "[\033[35m\033[1mDirectMusic\033[0m] (%s) \xe2\x80\xba %s\n", levelTag(level),
               message);
  if (locked) DmMutex_unlock(&DmGlob_stdoutLock);
}
