/*
 * Steps through RIFF chunks in borrowed memory. readHeader() sets the bounds, the read overloads
 * advance `at` within them, and the child walk makes a new cursor for each nested chunk. A list's
 * type has to be read before its children, or its 4 bytes would be taken for a chunk id.
 */
#include "musicplayer/riff.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Dx8 {

Riff::Riff(const uint8_t* bytes, size_t size) {
  readHeader(bytes, size);
}

void Riff::readHeader(const uint8_t* bytes, size_t available) {
  if (bytes == nullptr || available < 8) onError("read err");
  data = bytes;
  std::memcpy(head.id, bytes, 4);
  head.id[4] = '\0';
  head.size =
      uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
  // sz counts the 8 header bytes and is cut to the bytes at hand. The sum is 64-bit so that a size
  // near 4 GiB does not wrap. From here on at <= sz holds, which the subtractions below rely on.
  sz = size_t(std::min<uint64_t>(available, uint64_t(head.size) + 8));
  at = 8;
  std::memset(listId, 0, sizeof(listId));
}

void Riff::read(void* dest, size_t n) {
  if (n > sz - at) onError("read err");
  if (n != 0) std::memcpy(dest, data + at, n);
  at += n;
}

void Riff::skip(size_t n) {
  if (n > sz - at) onError("read err");
  at += n;
}

void Riff::readListId() {
  static const char zero[4] = {};
  if (std::memcmp(listId, zero, 4) == 0) read(listId, 4);
}

bool Riff::isListId(const char* id) {
  readListId();
  return std::memcmp(listId, id, 4) == 0;
}

void Riff::readListId(const char* id) {
  if (!isListId(id)) onError("invalid track");
}

void Riff::read(std::string& s) {
  const size_t r = sz - at;
  if (r <= 1) {
    s.clear();
    return;
  }
  s.assign(reinterpret_cast<const char*>(data + at), r - 1);
  at += r - 1;
}

void Riff::read(std::u16string& s) {
  const size_t r = sz - at;
  if (r < 4) {
    s.clear();
    return;
  }
  // The last unit is left unread as the terminator: 10 bytes give 10 / 2 - 1 = 4 units.
  const size_t units = r / 2 - 1;
  s.resize(units);
  for (size_t i = 0; i < units; ++i) s[i] = char16_t(data[at + 2 * i] | (data[at + 2 * i + 1] << 8));
  at += 2 * units;
}

void Riff::read(std::vector<uint8_t>& v) {
  v.assign(data + at, data + sz);
  at = sz;
}

void Riff::read(void* ctx, Callback fn) {
  while (at < sz) {
    Riff child;
    // Fewer than 8 trailing bytes throw here. The step below comes from the child's header, so fn
    // need not consume the whole child.
    child.readHeader(data + at, sz - at);
    fn(ctx, child);
    // The pad byte after an odd size belongs to the chunk; a chunk running past its parent ends the walk.
    const uint64_t step = 8 + ((uint64_t(child.head.size) + 1) & ~uint64_t(1));
    at                  = (step >= sz - at) ? sz : at + size_t(step);
  }
}

bool Riff::is(const char* id) const {
  return std::memcmp(head.id, id, 4) == 0;
}

void Riff::onError(const char* msg) {
  throw std::runtime_error(msg);
}

}  // namespace Dx8
