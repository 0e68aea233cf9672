/*
 * Holds one GPU buffer as a typed uniform block: each update writes a whole T from offset 0, and
 * VideoBuffer::update throws when the buffer is smaller than that or empty.
 */
#pragma once

#include <Vantor/graphics/videobuffer.h>

namespace Vantor {

template <class T>
class UniformBuffer final {
 public:
  UniformBuffer() = default;
  explicit UniformBuffer(Detail::VideoBuffer&& b) : impl(std::move(b)) {}
  UniformBuffer(UniformBuffer&&) noexcept            = default;
  UniformBuffer& operator=(UniformBuffer&&) noexcept = default;

  size_t byteSize() const { return impl.size(); }
  bool isEmpty() const { return impl.isEmpty(); }
  void update(const T* data) { impl.update(data, 0, sizeof(T)); }

 private:
  Detail::VideoBuffer impl;

  friend class Device;
  template <class>
  friend class Encoder;
};

}  // namespace Vantor
