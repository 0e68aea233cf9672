#include <skarda/archive/line.h>
#include <skarda/archive/number.h>

namespace skarda::detail {
namespace {
constexpr std::size_t block_size = 256;
}

std::string read_line_skipping_blanks(Read& r) {
  std::string line;
  char block[block_size];

  // The line, up to a NUL (consumed, nothing skipped), CR or LF, or the end of the stream.
  std::size_t n = 0, at = 0;
  for (;;) {
    n = r.read(block, block_size);
    if (n == 0) return line;
    at = 0;
    while (at < n && block[at] != '\0' && block[at] != '\n' && block[at] != '\r') ++at;
    line.append(block, at);
    if (at == n) continue;
    if (block[at] == '\0') {
      r.seek(-static_cast<ssize_t>(n - at - 1), Whence::CUR);
      return line;
    }
    break;
  }

  // The blanks after the terminator, up to the first other character, which stays unread; a NUL
  // that ends the stream is consumed.
  ++at;
  for (;;) {
    while (at < n && block[at] != '\0' && is_c_space(block[at])) ++at;
    if (at < n) {
      if (!(block[at] == '\0' && at + 1 == n && r.eof())) r.seek(-static_cast<ssize_t>(n - at), Whence::CUR);
      return line;
    }
    n  = r.read(block, block_size);
    at = 0;
    if (n == 0) return line;
  }
}
}  // namespace skarda::detail
