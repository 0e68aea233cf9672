/*
 * Passes file calls on to SaveFileCalls until the chosen step comes up, then sets errno and fails,
 * or ends the process. Write has its own logic, because it counts calls and can stop halfway.
 */
#include "faultyfilecalls.h"

#include <cerrno>
#include <cstdlib>

namespace SavesKit {

bool FaultyFileCalls::hits(Step s) {
  if (s != step) return false;
  // _Exit skips destructors and exit handlers, so nothing gets tidied up on the way out.
  if (action == Action::Exit) std::_Exit(exitStatus);
  return true;
}

int FaultyFileCalls::open(const char* path) {
  if (hits(Step::Open)) {
    errno = EACCES;
    return -1;
  }
  fileFd = SaveFileCalls::open(path);
  return fileFd;
}

std::ptrdiff_t FaultyFileCalls::write(int fd, const void* data, size_t n) {
  ++writeCalls;
  if (failing) {
    errno = ENOSPC;
    return -1;
  }
  if (step == Step::Write && writeCalls == call) {
    if (action == Action::Exit) std::_Exit(exitStatus);
    failing = true;
    // Ten bytes become five; a single byte cannot be halved and fails at once.
    if (action == Action::Short && n > 1) return SaveFileCalls::write(fd, data, n / 2);
    errno = ENOSPC;
    return -1;
  }
  return SaveFileCalls::write(fd, data, n);
}

int FaultyFileCalls::fsync(int fd) {
  // Any descriptor other than the open file's counts as the folder.
  const bool folder = fd != fileFd;
  if (hits(folder ? Step::FolderFsync : Step::Fsync)) {
    errno = EIO;
    return -1;
  }
  return SaveFileCalls::fsync(fd);
}

int FaultyFileCalls::close(int fd) {
  if (fd == fileFd && hits(Step::Close)) {
    // The descriptor is gone either way, as with a failing POSIX close.
    SaveFileCalls::close(fd);
    fileFd = -1;
    errno  = EIO;
    return -1;
  }
  // Forgotten because the system may reuse the number for the folder, which fsync() would then
  // take for the file.
  if (fd == fileFd) fileFd = -1;
  return SaveFileCalls::close(fd);
}

int FaultyFileCalls::rename(const char* from, const char* to) {
  if (hits(Step::Rename)) {
    errno = EXDEV;
    return -1;
  }
  return SaveFileCalls::rename(from, to);
}

int FaultyFileCalls::openFolder(const char* path) {
  if (hits(Step::FolderOpen)) {
    errno = EMFILE;
    return -1;
  }
  return SaveFileCalls::openFolder(path);
}

}  // namespace SavesKit
