#include "thread/mutex.h"

DmResult DmMutex_init(DmMutex* mutex) {
  if (mutex == nullptr) return DmResult_INVALID_ARGUMENT;
  mutex->ready = pthread_mutex_init(&mutex->handle, nullptr) == 0;
  return mutex->ready ? DmResult_SUCCESS : DmResult_MUTEX_ERROR;
}

void DmMutex_destroy(DmMutex* mutex) {
  if (mutex == nullptr || !mutex->ready) return;
  pthread_mutex_destroy(&mutex->handle);
  mutex->ready = false;
}

DmResult DmMutex_lock(DmMutex* mutex) {
  if (mutex == nullptr || !mutex->ready) return DmResult_MUTEX_ERROR;
  return pthread_mutex_lock(&mutex->handle) == 0 ? DmResult_SUCCESS : DmResult_MUTEX_ERROR;
}

void DmMutex_unlock(DmMutex* mutex) {
  if (mutex == nullptr || !mutex->ready) return;
  pthread_mutex_unlock(&mutex->handle);
}
