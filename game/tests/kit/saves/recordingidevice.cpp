/*
 * Serves bytes from memory through one shared position, counting reads, seeks and ungets and
 * cutting them short at limits the caller sets.
 */
#include "recordingidevice.h"

#include <algorithm>
#include <cstring>

namespace SavesKit {

size_t RecordingIDevice::read(void* dest, size_t count) {
  ++readCalls;
  // With 10 bytes, a readLimit of 6 and pos 4, a read of 5 gives 2. At or past the limit it gives
  // 0, as the unsigned difference would wrap.
  const size_t end = std::min(data.size(), readLimit);
  const size_t n   = pos < end ? std::min(count, end - pos) : 0;
  if (n > 0) std::memcpy(dest, data.data() + pos, n);
  pos += n;
  return n;
}

uint8_t RecordingIDevice::peek() {
  return pos < data.size() ? data[pos] : 0;
}

size_t RecordingIDevice::seek(size_t advance) {
  ++seekCalls;
  const size_t n = std::min({advance, data.size() - pos, moveLimit});
  pos += n;
  return n;
}

size_t RecordingIDevice::unget(size_t count) {
  ++ungetCalls;
  const size_t n = std::min({count, pos, moveLimit});
  pos -= n;
  return n;
}

}  // namespace SavesKit
