// A lock the same thread may take again while holding it: the loader's resolvers may call back into
// the loader.
#pragma once

#include <sonvek/sonvek.h>

#include <mutex>

// Made by DmRecursiveMutex_init and ended by DmRecursiveMutex_destroy, as DmMutex is.
struct DmRecursiveMutex {
  std::recursive_mutex* handle;
};

DmResult DmRecursiveMutex_init(DmRecursiveMutex* mutex);
void DmRecursiveMutex_destroy(DmRecursiveMutex* mutex);
DmResult DmRecursiveMutex_lock(DmRecursiveMutex* mutex);
void DmRecursiveMutex_unlock(DmRecursiveMutex* mutex);
