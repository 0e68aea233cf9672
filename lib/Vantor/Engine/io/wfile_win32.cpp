#include "wfile.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/utility/widepath.h>

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace Vantor {

namespace {

// One WriteFile moves at most this much (its count is 32 bits); larger requests loop.
constexpr size_t kMaxChunk = size_t(1) << 30;

HANDLE nativeOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

WFile::~WFile() {
  if (handle != -1) ::CloseHandle(nativeOf(handle));
}

std::intptr_t WFile::implOpen(const std::string& utf8Path) {
  const std::wstring path = WidePath::fromUtf8(utf8Path);
  // CREATE_ALWAYS empties an existing file, as O_TRUNC does; sharing as the POSIX form allows.
  const HANDLE h =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::system_error(SystemErrc::UnableToOpenFile);
  return reinterpret_cast<std::intptr_t>(h);
}

size_t WFile::write(const void* data, size_t count) {
  const auto* in = static_cast<const char*>(data);
  size_t total   = 0;
  while (total < count) {
    DWORD n         = 0;
    const DWORD ask = DWORD(std::min(count - total, kMaxChunk));
    if (::WriteFile(nativeOf(handle), in + total, ask, &n, nullptr) == 0 || n == 0) break;
    total += n;
  }
  return total;
}

bool WFile::flush() {
  return ::FlushFileBuffers(nativeOf(handle)) != 0;
}

}  // namespace Vantor
