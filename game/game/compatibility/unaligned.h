#pragma once

#include <cstddef>
#include <cstring>

// Emulated memory holds the engine's objects at whatever addresses scripts choose, so host views
// of it are read and written bytewise, never through a cast to the structure type.
namespace Unaligned {

template <class T>
T load(const void* base, size_t offset = 0) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof(T));
  return v;
}

template <class T>
void store(void* base, size_t offset, const T& v) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &v, sizeof(T));
}

}  // namespace Unaligned
