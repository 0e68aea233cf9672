/*
 * Opens a host file by its wide path and checks, through the Win32 handle under the C stream, that
 * it is a disk file with a readable size. A constructor that throws runs no destructor, so the
 * checks after the open close the stream themselves.
 */
#include <skarda/stream/host_file.h>
#include <skarda/stream/host_file_error.h>

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace skarda::detail {
namespace {
std::string last_error_text() {
  return std::system_category().message(static_cast<int>(::GetLastError()));
}
}  // namespace

HostFile::HostFile(const std::filesystem::path& path) : _m_path(path) {
  // Windows will not open a directory as a file at all; asking first keeps the POSIX reason.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test a
  // missing path would be reported as a directory.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    fail_host_file(path, "it is a directory");

  _m_file = ::_wfopen(path.c_str(), L"rb");
  if (_m_file == nullptr) fail_host_file(path, "it cannot be opened", std::strerror(errno));

  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(_m_file)));
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    std::fclose(_m_file);
    fail_host_file(path, "it is not a regular file");
  }
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle, &size) == 0) {
    // The text is taken before fclose, which may replace the thread's last error.
    const std::string reason = last_error_text();
    std::fclose(_m_file);
    fail_host_file(path, "its size cannot be read", reason);
  }
  _m_size = static_cast<std::size_t>(size.QuadPart);
}
}  // namespace skarda::detail
