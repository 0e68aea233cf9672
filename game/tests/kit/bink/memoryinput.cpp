/*
 * Reads from a buffer, testing the position first because seek and skip may pass the end, where
 * the subtraction would wrap.
 */
#include "memoryinput.h"

#include <cstring>
#include <stdexcept>

namespace BinkKit {

void MemoryInput::read(void* dest, size_t count) {
  if (pos > buf.size() || count > buf.size() - pos) throw std::runtime_error("memory source: read past end");
  std::memcpy(dest, buf.data() + pos, count);
  pos += count;
  ++reads;
}

}  // namespace BinkKit
