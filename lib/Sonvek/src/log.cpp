#include "sonvek.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr int DmGlob_logBufferSize = 4096;
}

// Plain globals on purpose: the hooks are set once at start-up, before other threads report.
DmLogLevel DmGlob_logLevel = DmLogLevel_INFO;
DmLogHandler DmGlob_logCallback = nullptr;
void* DmGlob_logContext = nullptr;
thread_local char DmGlob_logBuffer[DmGlob_logBufferSize];

extern "C" void Dm_setLogger(DmLogLevel level, DmLogHandler handler, void* context) {
  DmGlob_logLevel = level;
  DmGlob_logCallback = handler;
  DmGlob_logContext = context;
}

extern "C" void Dm_report(DmLogLevel level, const char* format, ...) {
  if (DmGlob_logCallback == nullptr || level > DmGlob_logLevel)
    return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(DmGlob_logBuffer, DmGlob_logBufferSize - 1, format, args);
  va_end(args);
  DmGlob_logCallback(DmGlob_logContext, level, DmGlob_logBuffer);
}
