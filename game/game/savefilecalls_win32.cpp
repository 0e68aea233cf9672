#include "savefilecalls.h"

#include <Vantor/utility/widepath.h>

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

// The descriptors are the C library's, each over a HANDLE of the file or folder (_open_osfhandle),
// so the interface keeps its POSIX shape; the calls on them are Win32's, with the system's error
// turned into the errno its POSIX counterpart would give.
namespace {

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

int failWith(DWORD error) {
  errno = errnoOf(error);
  return -1;
}

// A descriptor that owns the handle, or -1 (the handle closed) when the C library has no room.
int descriptorOf(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return failWith(::GetLastError());
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    ::CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

int SaveFileCalls::open(const char* path) {
  const std::wstring wide = Vantor::WidePath::fromUtf8(path);
  if (wide.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Reading the attributes is what tells fsync() a file from a folder.
  return descriptorOf(::CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::ptrdiff_t SaveFileCalls::write(int fd, const void* data, size_t n) {
  const HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // A short count is what a POSIX write gives for a larger request too; the writer goes on.
  DWORD done = 0;
  if (::WriteFile(h, data, DWORD(std::min<size_t>(n, INT_MAX)), &done, nullptr) == 0)
    return failWith(::GetLastError());
  return std::ptrdiff_t(done);
}

int SaveFileCalls::fsync(int fd) {
  const HANDLE h = handleOf(fd);
  BY_HANDLE_FILE_INFORMATION info{};
  if (h == INVALID_HANDLE_VALUE || ::GetFileInformationByHandle(h, &info) == 0)
    return failWith(ERROR_INVALID_HANDLE);
  // A folder has nothing left to write: rename() returns only once the move is on the disk
  // (MOVEFILE_WRITE_THROUGH).
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  if (::FlushFileBuffers(h) == 0) return failWith(::GetLastError());
  return 0;
}

int SaveFileCalls::close(int fd) {
  return ::_close(fd);
}

int SaveFileCalls::rename(const char* from, const char* to) {
  const std::wstring wideFrom = Vantor::WidePath::fromUtf8(from);
  const std::wstring wideTo   = Vantor::WidePath::fromUtf8(to);
  if (wideFrom.empty() || wideTo.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Within one volume this is a rename of the directory entry, replacing the old slot in one step
  // as POSIX rename does.
  if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
      0)
    return failWith(::GetLastError());
  return 0;
}

int SaveFileCalls::openFolder(const char* path) {
  const std::wstring wide = Vantor::WidePath::fromUtf8(path);
  if (wide.empty()) {
    errno = ENOENT;
    return -1;
  }
  // A folder opens only with backup semantics; reading its attributes needs no access rights.
  const HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return descriptorOf(h);
}

int SaveFileCalls::unlink(const char* path) {
  const std::wstring wide = Vantor::WidePath::fromUtf8(path);
  if (wide.empty() || ::DeleteFileW(wide.c_str()) == 0)
    return failWith(wide.empty() ? ERROR_FILE_NOT_FOUND : ::GetLastError());
  return 0;
}
