#include "rfile.h"

#include <Vantor/exceptions/errors.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

namespace Vantor {

namespace {

// One read(2) moves at most this much; larger requests loop.
constexpr size_t kMaxChunk = size_t(1) << 30;

}  // namespace

RFile::~RFile() {
  if (handle >= 0) ::close(int(handle));
}

std::intptr_t RFile::implOpen(const std::string& utf8Path) {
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
    const ssize_t n = ::read(int(handle), out + total, std::min(count - total, kMaxChunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += size_t(n);
  }
  return total;
}

size_t RFile::size() const {
  struct stat st {};
  if (::fstat(int(handle), &st) != 0) return 0;
  return size_t(st.st_size);
}

uint8_t RFile::peek() {
  const off_t pos = ::lseek(int(handle), 0, SEEK_CUR);
  if (pos < 0) return 0;
  uint8_t byte   = 0;
  const size_t n = read(&byte, 1);
  ::lseek(int(handle), pos, SEEK_SET);
  return n == 1 ? byte : 0;
}

size_t RFile::seek(size_t advance) {
  const off_t pos = ::lseek(int(handle), 0, SEEK_CUR);
  if (pos < 0) return 0;
  // A distance past the largest position is a failed move, not a jump backwards.
  if (advance > size_t(std::numeric_limits<off_t>::max() - pos)) return 0;
  const off_t moved = ::lseek(int(handle), off_t(advance), SEEK_CUR);
  if (moved <= pos) return 0;
  return size_t(moved - pos);
}

size_t RFile::unget(size_t count) {
  const off_t pos = ::lseek(int(handle), 0, SEEK_CUR);
  if (pos < 0) return 0;
  const off_t back  = off_t(std::min(count, size_t(pos)));
  const off_t moved = ::lseek(int(handle), -back, SEEK_CUR);
  if (moved < 0 || moved >= pos) return 0;
  return size_t(pos - moved);
}

}  // namespace Vantor
