/*
 * Wraps the standard recursive mutex in a heap handle that starts and ends by explicit calls: init
 * comes first, each successful lock needs its own unlock on the same thread, and destroy comes
 * last, when no thread holds the lock.
 */
#include "thread/recursivemutex.h"

#include <new>
#include <system_error>

DmResult DmRecursiveMutex_init(DmRecursiveMutex* mutex) {
  if (mutex == nullptr) return DmResult_INVALID_ARGUMENT;
  // With nothrow, an exhausted heap gives a null handle and an error result instead of an
  // exception.
  mutex->handle = new (std::nothrow) std::recursive_mutex;
  return mutex->handle != nullptr ? DmResult_SUCCESS : DmResult_MUTEX_ERROR;
}

void DmRecursiveMutex_destroy(DmRecursiveMutex* mutex) {
  if (mutex == nullptr) return;
  delete mutex->handle;
  mutex->handle = nullptr;
}

DmResult DmRecursiveMutex_lock(DmRecursiveMutex* mutex) {
  if (mutex == nullptr || mutex->handle == nullptr) return DmResult_MUTEX_ERROR;
  // The standard lock reports a failure (a deadlock it saw, a system without resources) by throwing.
  try {
    mutex->handle->lock();
  } catch (const std::system_error&) {
    return DmResult_MUTEX_ERROR;
  }
  return DmResult_SUCCESS;
}

void DmRecursiveMutex_unlock(DmRecursiveMutex* mutex) {
  if (mutex == nullptr || mutex->handle == nullptr) return;
  mutex->handle->unlock();
}
