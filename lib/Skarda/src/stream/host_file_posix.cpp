/*
 * Opens a host file and checks its type and size on the open descriptor, so that the checks and
 * the later read concern the same file.
 */
#include <skarda/stream/host_file.h>
#include <skarda/stream/host_file_error.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace skarda::detail {
HostFile::HostFile(const std::filesystem::path& path) : _m_path(path) {
  _m_file = std::fopen(path.c_str(), "rb");
  if (_m_file == nullptr) fail_host_file(path, "it cannot be opened", std::strerror(errno));

  struct stat info {};
  if (::fstat(::fileno(_m_file), &info) != 0) {
    // The code is kept first because fclose may change errno; the close is by hand because a
    // constructor that throws runs no destructor.
    const int error = errno;
    std::fclose(_m_file);
    fail_host_file(path, "its size cannot be read", std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    std::fclose(_m_file);
    fail_host_file(path, S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file");
  }
  _m_size = static_cast<std::size_t>(info.st_size);
}
}  // namespace skarda::detail
