#include <skarda/stream/host_file_error.h>
#include <skarda/vfs/mapped_file.h>

#include <windows.h>

#include <system_error>

namespace skarda::detail {
namespace {
std::string last_error_text() {
  return std::system_category().message(static_cast<int>(::GetLastError()));
}

/// Closes the handle on every way out; a view keeps its file open by itself.
class Handle {
 public:
  explicit Handle(HANDLE h) : h(h) {}
  ~Handle() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  Handle(const Handle&)            = delete;
  Handle& operator=(const Handle&) = delete;

  const HANDLE h;
};

bool size_of(HANDLE file, LARGE_INTEGER& size) {
  return ::GetFileSizeEx(file, &size) != 0;
}
}  // namespace

void MappedFile::release() noexcept {
  if (_m_bytes != nullptr) ::UnmapViewOfFile(_m_bytes);
  _m_bytes = nullptr;
  _m_size  = 0;
}

MappedFile MappedFile::map(const std::filesystem::path& path, std::string& why_not) {
  // Windows will not open a directory as a file at all; asking first keeps the POSIX reason.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    fail_host_file(path, "it is a directory");

  // Sharing reading only: no one can write to or cut short the file while it is open here, and a
  // mapped file cannot be cut short at all, so the POSIX form's lost pages cannot happen.
  const Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.h == INVALID_HANDLE_VALUE) fail_host_file(path, "it cannot be opened", last_error_text());
  if (::GetFileType(file.h) != FILE_TYPE_DISK) fail_host_file(path, "it is not a regular file");

  LARGE_INTEGER before{};
  if (!size_of(file.h, before)) fail_host_file(path, "its size cannot be read", last_error_text());
  const auto size = static_cast<std::size_t>(before.QuadPart);
  if (size == 0) {
    why_not = "it is empty";
    return {};
  }
  const Handle section(::CreateFileMappingW(file.h, nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (section.h == nullptr) {
    why_not = "it cannot be mapped (" + last_error_text() + ")";
    return {};
  }
  void* at = ::MapViewOfFile(section.h, FILE_MAP_READ, 0, 0, size);
  if (at == nullptr) {
    why_not = "it cannot be mapped (" + last_error_text() + ")";
    return {};
  }
  MappedFile mapping(static_cast<const std::byte*>(at), size);

  LARGE_INTEGER after{};
  if (!size_of(file.h, after)) fail_host_file(path, "its size cannot be read", last_error_text());
  if (after.QuadPart != before.QuadPart) fail_host_file(path, "its size changed while it was mapped");
  return mapping;
}
}  // namespace skarda::detail
