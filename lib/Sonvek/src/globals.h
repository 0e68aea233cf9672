/* The library's process-wide state. Plain variables, set once before other threads use the library;
 * only the allocation count is atomic. */
#pragma once

#include <sonvek/sonvek.h>
#include <sonvek/thread/mutex.h>

#include <atomic>

inline constexpr int DmGlob_logBufferSize = 4096;

extern DmLogLevel DmGlob_logLevel;
extern DmLogHandler DmGlob_logCallback;
extern void* DmGlob_logContext;
extern thread_local char DmGlob_logBuffer[DmGlob_logBufferSize];
extern DmMutex DmGlob_stdoutLock;

extern DmMemoryAlloc DmGlob_alloc;
extern DmMemoryFree DmGlob_free;
extern void* DmGlob_allocContext;
extern std::atomic<uint64_t> DmGlob_allocCount;

extern DmRng DmGlob_rngCallback;
extern void* DmGlob_rngContext;

void DmInt_defaultLogger(void* context, DmLogLevel level, const char* message);
