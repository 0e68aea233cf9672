#include "rfile.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/utility/widepath.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>

namespace Vantor {

namespace {

// One ReadFile moves at most this much (its count is 32 bits); larger requests loop.
constexpr size_t kMaxChunk = size_t(1) << 30;

HANDLE nativeOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The file position, or -1 when it cannot be read.
int64_t positionOf(HANDLE h) {
  LARGE_INTEGER zero{}, pos{};
  if (::SetFilePointerEx(h, zero, &pos, FILE_CURRENT) == 0) return -1;
  return pos.QuadPart;
}

bool moveTo(HANDLE h, int64_t pos) {
  LARGE_INTEGER to{};
  to.QuadPart = pos;
  return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

RFile::~RFile() {
  if (handle != -1) ::CloseHandle(nativeOf(handle));
}

std::intptr_t RFile::implOpen(const std::string& utf8Path) {
  const std::wstring path = WidePath::fromUtf8(utf8Path);
  // Others may read, write, rename or delete the file meanwhile, as on POSIX systems.
  const HANDLE h =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS, so it fails here like a
  // missing file, as the POSIX form makes it.
  if (h == INVALID_HANDLE_VALUE) throw std::system_error(SystemErrc::UnableToOpenFile);
  return reinterpret_cast<std::intptr_t>(h);
}

size_t RFile::read(void* dest, size_t count) {
  auto* out    = static_cast<char*>(dest);
  size_t total = 0;
  while (total < count) {
    DWORD n         = 0;
    const DWORD ask = DWORD(std::min(count - total, kMaxChunk));
    if (::ReadFile(nativeOf(handle), out + total, ask, &n, nullptr) == 0 || n == 0) break;
    total += n;
  }
  return total;
}

size_t RFile::size() const {
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(nativeOf(handle), &size) == 0) return 0;
  return size_t(size.QuadPart);
}

uint8_t RFile::peek() {
  const int64_t pos = positionOf(nativeOf(handle));
  if (pos < 0) return 0;
  uint8_t byte   = 0;
  const size_t n = read(&byte, 1);
  moveTo(nativeOf(handle), pos);
  return n == 1 ? byte : 0;
}

size_t RFile::seek(size_t advance) {
  const int64_t pos = positionOf(nativeOf(handle));
  if (pos < 0) return 0;
  // A distance past the largest position is a failed move, not a jump backwards.
  if (advance > size_t(std::numeric_limits<int64_t>::max() - pos)) return 0;
  if (!moveTo(nativeOf(handle), pos + int64_t(advance))) return 0;
  const int64_t moved = positionOf(nativeOf(handle));
  if (moved <= pos) return 0;
  return size_t(moved - pos);
}

size_t RFile::unget(size_t count) {
  const int64_t pos = positionOf(nativeOf(handle));
  if (pos < 0) return 0;
  const int64_t back = int64_t(std::min(count, size_t(pos)));
  if (back == 0 || !moveTo(nativeOf(handle), pos - back)) return 0;
  return size_t(back);
}

}  // namespace Vantor
