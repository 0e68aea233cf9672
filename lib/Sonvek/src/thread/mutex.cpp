#include "thread/mutex.h"

#include <new>
#include <system_error>

DmResult DmMutex_init(DmMutex* mutex) {
  if (mutex == nullptr) return DmResult_INVALID_ARGUMENT;
  mutex->handle = new (std::nothrow) std::mutex;
  return mutex->handle != nullptr ? DmResult_SUCCESS : DmResult_MUTEX_ERROR;
}

void DmMutex_destroy(DmMutex* mutex) {
  if (mutex == nullptr) return;
  delete mutex->handle;
  mutex->handle = nullptr;
}

DmResult DmMutex_lock(DmMutex* mutex) {
  if (mutex == nullptr || mutex->handle == nullptr) return DmResult_MUTEX_ERROR;
  // The standard lock reports a failure (a deadlock it saw, a system without resources) by throwing.
  try {
    mutex->handle->lock();
  } catch (const std::system_error&) {
    return DmResult_MUTEX_ERROR;
  }
  return DmResult_SUCCESS;
}

void DmMutex_unlock(DmMutex* mutex) {
  if (mutex == nullptr || mutex->handle == nullptr) return;
  mutex->handle->unlock();
}
