/*
 * Passes each call straight to its POSIX counterpart, so results, short counts and errno reach the
 * caller unchanged. Both opens mark their descriptors close-on-exec, so a child process that execs
 * another program does not inherit them.
 */
#include "savefilecalls.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

int SaveFileCalls::open(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

std::ptrdiff_t SaveFileCalls::write(int fd, const void* data, size_t n) {
  return ::write(fd, data, n);
}

int SaveFileCalls::fsync(int fd) {
  return ::fsync(fd);
}

int SaveFileCalls::close(int fd) {
  return ::close(fd);
}

int SaveFileCalls::rename(const char* from, const char* to) {
  // Atomic within one file system, and the temporary file lies beside the slot.
  return ::rename(from, to);
}

int SaveFileCalls::openFolder(const char* path) {
  return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int SaveFileCalls::unlink(const char* path) {
  return ::unlink(path);
}
