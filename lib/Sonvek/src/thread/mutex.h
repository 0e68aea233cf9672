// A plain, non-recursive lock; the library's stand-in for a critical section.
#pragma once

#include <sonvek/sonvek.h>

#include <mutex>

// The standard lock is the platform's own (a futex on Linux, an SRW lock or a pthread mutex on
// Windows). The library's objects come from Dm_alloc, which runs no constructors, so DmMutex_init
// makes the lock and DmMutex_destroy ends it; a zeroed DmMutex holds none, and locking it fails.
struct DmMutex {
  std::mutex* handle;
};

DmResult DmMutex_init(DmMutex* mutex);
void DmMutex_destroy(DmMutex* mutex);
DmResult DmMutex_lock(DmMutex* mutex);
void DmMutex_unlock(DmMutex* mutex);
