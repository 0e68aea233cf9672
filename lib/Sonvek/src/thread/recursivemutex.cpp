#include "thread/recursivemutex.h"

DmResult DmRecursiveMutex_init(DmRecursiveMutex* mutex) {
  if (mutex == nullptr) return DmResult_INVALID_ARGUMENT;
  pthread_mutexattr_t attributes;
  mutex->ready = false;
  if (pthread_mutexattr_init(&attributes) != 0) return DmResult_MUTEX_ERROR;
  if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0)
    mutex->ready = pthread_mutex_init(&mutex->handle, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return mutex->ready ? DmResult_SUCCESS : DmResult_MUTEX_ERROR;
}

void DmRecursiveMutex_destroy(DmRecursiveMutex* mutex) {
  if (mutex == nullptr || !mutex->ready) return;
  pthread_mutex_destroy(&mutex->handle);
  mutex->ready = false;
}

DmResult DmRecursiveMutex_lock(DmRecursiveMutex* mutex) {
  if (mutex == nullptr || !mutex->ready) return DmResult_MUTEX_ERROR;
  return pthread_mutex_lock(&mutex->handle) == 0 ? DmResult_SUCCESS : DmResult_MUTEX_ERROR;
}

void DmRecursiveMutex_unlock(DmRecursiveMutex* mutex) {
  if (mutex == nullptr || !mutex->ready) return;
  pthread_mutex_unlock(&mutex->handle);
}
