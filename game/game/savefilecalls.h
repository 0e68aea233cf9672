#pragma once

#include <sys/types.h>
#include <cstddef>

// The file calls a save slot is written with, POSIX by default. Every call answers as its POSIX
// counterpart does (-1 and errno on failure), so a test can put a failing one in its place.
class SaveFileCalls {
 public:
  virtual ~SaveFileCalls() = default;

  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, size_t n);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int openFolder(const char* path);
  virtual int unlink(const char* path);

  static SaveFileCalls& posix();
};
