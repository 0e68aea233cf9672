#include <skarda/stream/host_file.h>
#include <skarda/stream/host_file_error.h>

#include <cerrno>
#include <cstring>

// Opening differs by platform (host_file_posix.cpp, host_file_win32.cpp); reading is the C
// library's on both.
namespace skarda::detail {
HostFile::~HostFile() {
  if (_m_file != nullptr) std::fclose(_m_file);
}

void HostFile::read_into(std::byte* buffer) {
  if (_m_size != 0 && std::fread(buffer, 1, _m_size, _m_file) != _m_size) {
    const int error = errno;
    fail_host_file(_m_path, "it ended early", error != 0 ? std::strerror(error) : std::string());
  }
}
}  // namespace skarda::detail
