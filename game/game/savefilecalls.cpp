#include "savefilecalls.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

int SaveFileCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

ssize_t SaveFileCalls::write(int fd, const void* data, size_t n) {
  return ::write(fd, data, n);
}

int SaveFileCalls::fsync(int fd) {
  return ::fsync(fd);
}

int SaveFileCalls::close(int fd) {
  return ::close(fd);
}

int SaveFileCalls::rename(const char* from, const char* to) {
  return ::rename(from, to);
}

int SaveFileCalls::openFolder(const char* path) {
  return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int SaveFileCalls::unlink(const char* path) {
  return ::unlink(path);
}

SaveFileCalls& SaveFileCalls::posix() {
  static SaveFileCalls calls;
  return calls;
}
