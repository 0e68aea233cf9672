// A plain, non-recursive lock; the library's stand-in for a critical section.
#pragma once

#include <sonvek/sonvek.h>

#include <pthread.h>

struct DmMutex {
  pthread_mutex_t handle;
  bool ready;
};

DmResult DmMutex_init(DmMutex* mutex);
void DmMutex_destroy(DmMutex* mutex);
DmResult DmMutex_lock(DmMutex* mutex);
void DmMutex_unlock(DmMutex* mutex);
