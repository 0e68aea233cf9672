/*
 * Adds an element count to a storage buffer; the count is the one given at construction, not
 * derived from the byte size.
 */
#pragma once

#include <Vantor/graphics/storagebuffer.h>

namespace Vantor {

template <class T>
class VertexBuffer : public StorageBuffer {
 public:
  VertexBuffer() = default;
  VertexBuffer(Detail::VideoBuffer&& b, size_t count) : StorageBuffer(std::move(b)), sz(count) {}
  VertexBuffer(VertexBuffer&& other) noexcept : StorageBuffer(std::move(other)), sz(other.sz) {
    // The bytes have moved on, so the old handle must report no elements.
    other.sz = 0;
  }
  VertexBuffer& operator=(VertexBuffer&& other) noexcept {
    StorageBuffer::operator=(std::move(other));
    std::swap(sz, other.sz);
    return *this;
  }

  size_t size() const { return sz; }

 private:
  size_t sz = 0;
};

}  // namespace Vantor
