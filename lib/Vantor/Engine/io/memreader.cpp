/*
 * Serves reads from a memory block through one cursor that stays between 0 and sz, so sz - pos
 * cannot wrap and each move is clamped to what is left on its side.
 */
#include "memreader.h"

#include <algorithm>
#include <cstring>

namespace Vantor {

MemReader::MemReader(const char* data, size_t size) : vec(reinterpret_cast<const uint8_t*>(data)), sz(size) {}

MemReader::MemReader(const uint8_t* data, size_t size) : vec(data), sz(size) {}

MemReader::MemReader(const std::vector<char>& data) : MemReader(data.data(), data.size()) {}

MemReader::MemReader(const std::vector<uint8_t>& data) : MemReader(data.data(), data.size()) {}

size_t MemReader::read(void* dest, size_t count) {
  const size_t n = std::min(count, sz - pos);
  if (n == 0) return 0;
  std::memcpy(dest, vec + pos, n);
  pos += n;
  return n;
}

size_t MemReader::size() const {
  return sz;
}

uint8_t MemReader::peek() {
  return pos < sz ? vec[pos] : 0;
}

size_t MemReader::seek(size_t advance) {
  const size_t n = std::min(advance, sz - pos);
  pos += n;
  return n;
}

size_t MemReader::unget(size_t count) {
  // With pos 3, a count of 10 steps back 3 and leaves the cursor at 0.
  const size_t n = std::min(count, pos);
  pos -= n;
  return n;
}

}  // namespace Vantor
