/*
 * Decides where a chunk loop stands after each handler has run. A settle function first moves the
 * stream to the chunk's end, then moved_past checks that the loop has advanced, so it must be
 * called second.
 */
#include <skarda/logger.h>
#include <skarda/proto.h>

namespace skarda::proto::detail {
void settle_chunk(Read* r, const char* name, std::uint16_t type, std::size_t end) {
  const std::size_t position = r->tell();
  if (position < end) {
    Logger::log(LogLevel::WARNING, name, "%zu bytes remaining in section %hx", end - position, type);
  } else if (position > end) {
    Logger::log(LogLevel::ERROR, name, "%zu bytes overflowed in section %hx", position - end, type);
  }
  r->seek(static_cast<ssize_t>(end), Whence::BEG);
}

bool moved_past(Read* r, const char* name, std::uint16_t type, std::size_t frame_start) {
  const std::size_t position = r->tell();
  // A frame header alone takes 6 bytes, so even an empty chunk at 100 ends at 106 and passes.
  if (position > frame_start) return true;
  if (!r->eof()) {
    Logger::log(LogLevel::ERROR, name, "section %hx at %zu left the stream at %zu; stopping", type,
                frame_start, position);
  }
  return false;
}

void settle_moved_chunk(Read* r, const char* name, std::uint16_t type, std::size_t frame_start,
                        std::size_t end) {
  // An accepted end is always beyond the frame's start, so seeking there cannot repeat the chunk.
  if (end > frame_start) {
    settle_chunk(r, name, type, end);
    return;
  }
  Logger::log(LogLevel::ERROR, name, "section %hx at %zu was given the end %zu; reading on from %zu", type,
              frame_start, end, r->tell());
}
}  // namespace skarda::proto::detail
