/*
 * Adds a compile-time checked index type and an index count to a storage buffer.
 */
#pragma once

#include <Vantor/graphics/storagebuffer.h>

#include <cstdint>
#include <type_traits>

namespace Vantor {

template <class T>
class IndexBuffer : public StorageBuffer {
 public:
  static_assert(std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>, "indices are 16 or 32 bits");

  IndexBuffer() = default;
  IndexBuffer(Detail::VideoBuffer&& b, size_t count) : StorageBuffer(std::move(b)), sz(count) {}
  // The base move takes only the `StorageBuffer` part, so `other.sz` can still be read afterwards;
  // zeroing it keeps the source's count from outliving its buffer.
  IndexBuffer(IndexBuffer&& other) noexcept : StorageBuffer(std::move(other)), sz(other.sz) { other.sz = 0; }
  IndexBuffer& operator=(IndexBuffer&& other) noexcept {
    StorageBuffer::operator=(std::move(other));
    std::swap(sz, other.sz);
    return *this;
  }

  size_t size() const { return sz; }

 private:
  size_t sz = 0;
};

}  // namespace Vantor
