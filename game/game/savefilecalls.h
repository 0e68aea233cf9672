#pragma once

#include <cstddef>

// The file calls a save slot is written with: the host system's by default (savefilecalls_posix.cpp,
// savefilecalls_win32.cpp). Every call answers as the C library's do, -1 and errno on failure, on
// every platform, so the writer reads one kind of error and a test can put a failing call in place
// of any of them.
class SaveFileCalls {
 public:
  virtual ~SaveFileCalls() = default;

  // Creates the file, or empties an existing one, for writing; returns its descriptor.
  virtual int open(const char* path);
  virtual std::ptrdiff_t write(int fd, const void* data, size_t n);
  // Returns once what was written through the descriptor is on the storage device.
  virtual int fsync(int fd);
  virtual int close(int fd);
  // Puts `from` in the place of `to` in one step: `to` names the old file or the new one at every
  // moment, never neither nor a mix.
  virtual int rename(const char* from, const char* to);
  // A descriptor of the folder, whose fsync makes a rename in it survive a power cut.
  virtual int openFolder(const char* path);
  virtual int unlink(const char* path);

  static SaveFileCalls& host();
};
