#include "rfile.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/utility/textcodec.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

namespace Vantor {

namespace {

// One read(2) moves at most this much; larger requests loop.
constexpr size_t kMaxChunk = size_t(1) << 30;

}  // namespace

RFile::RFile(const char* path) : handle(implOpen(path)) {}

RFile::RFile(std::string_view path) : handle(implOpen(std::string(path))) {}

RFile::RFile(const char16_t* path) : handle(implOpen(TextCodec::toUtf8(path))) {}

RFile::RFile(std::u16string_view path) : handle(implOpen(TextCodec::toUtf8(path))) {}

RFile::RFile(RFile&& other) noexcept : handle(std::exchange(other.handle, -1)) {}

RFile& RFile::operator=(RFile&& other) noexcept {
  std::swap(handle, other.handle);
  return *this;
}

RFile::~RFile() {
  if (handle >= 0) ::close(handle);
}

int RFile::implOpen(const std::string& utf8Path) {
  const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(SystemErrc::UnableToOpenFile);
  // A directory opens for reading here but is no file to read; refuse it like a missing file.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw std::system_error(SystemErrc::UnableToOpenFile);
  }
  return fd;
}

size_t RFile::read(void* dest, size_t count) {
  auto* out    = static_cast<char*>(dest);
  size_t total = 0;
  while (total < count) {
    const ssize_t n = ::read(handle, out + total, std::min(count - total, kMaxChunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += size_t(n);
  }
  return total;
}

size_t RFile::size() const {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return 0;
  return size_t(st.st_size);
}

uint8_t RFile::peek() {
  const off_t pos = ::lseek(handle, 0, SEEK_CUR);
  if (pos < 0) return 0;
  uint8_t byte   = 0;
  const size_t n = read(&byte, 1);
  ::lseek(handle, pos, SEEK_SET);
  return n == 1 ? byte : 0;
}

size_t RFile::seek(size_t advance) {
  const off_t pos = ::lseek(handle, 0, SEEK_CUR);
  if (pos < 0) return 0;
  // A distance past the largest position is a failed move, not a jump backwards.
  if (advance > size_t(std::numeric_limits<off_t>::max() - pos)) return 0;
  const off_t moved = ::lseek(handle, off_t(advance), SEEK_CUR);
  if (moved <= pos) return 0;
  return size_t(moved - pos);
}

size_t RFile::unget(size_t count) {
  const off_t pos = ::lseek(handle, 0, SEEK_CUR);
  if (pos < 0) return 0;
  const off_t back  = off_t(std::min(count, size_t(pos)));
  const off_t moved = ::lseek(handle, -back, SEEK_CUR);
  if (moved < 0 || moved >= pos) return 0;
  return size_t(pos - moved);
}

}  // namespace Vantor
