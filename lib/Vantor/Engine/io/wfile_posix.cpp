/*
 * Writes files through POSIX descriptors, with no buffer of its own: the constructors store what
 * implOpen returns, and the other methods pass it to system calls.
 */
#include "wfile.h"

#include <Vantor/exceptions/errors.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Vantor {

namespace {

// One write(2) moves at most this much; larger requests loop.
constexpr size_t kMaxChunk = size_t(1) << 30;

}  // namespace

WFile::~WFile() {
  if (handle >= 0) ::close(int(handle));
}

std::intptr_t WFile::implOpen(const std::string& utf8Path) {
  const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::system_error(SystemErrc::UnableToOpenFile);
  return fd;
}

size_t WFile::write(const void* data, size_t count) {
  const auto* in = static_cast<const char*>(data);
  size_t total   = 0;
  while (total < count) {
    const ssize_t n = ::write(int(handle), in + total, std::min(count - total, kMaxChunk));
    // A signal arrived before any byte moved; the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Bytes written before an error still count, so the caller sees a short total.
    if (n <= 0) break;
    total += size_t(n);
  }
  return total;
}

bool WFile::flush() {
  return ::fsync(int(handle)) == 0;
}

}  // namespace Vantor
