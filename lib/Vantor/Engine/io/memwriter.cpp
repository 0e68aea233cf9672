/*
 * Appends at the end of the caller's vector, so earlier contents stay and flush has nothing left
 * to push out.
 */
#include "memwriter.h"

namespace Vantor {

MemWriter::MemWriter(std::vector<uint8_t>& out) : vec(out) {}

size_t MemWriter::write(const void* data, size_t count) {
  if (count == 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  vec.insert(vec.end(), bytes, bytes + count);
  return count;
}

bool MemWriter::flush() {
  return true;
}

}  // namespace Vantor
