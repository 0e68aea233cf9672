/*
 * Wraps an untyped video buffer as a move-only resource and forwards size, emptiness and updates
 * to it. Typed buffers such as `IndexBuffer` build on it.
 */
#pragma once

#include <Vantor/graphics/videobuffer.h>

namespace Vantor {

// A buffer that shaders read and write.
class VANTOR_API StorageBuffer {
 public:
  StorageBuffer() = default;
  explicit StorageBuffer(Detail::VideoBuffer&& b) : impl(std::move(b)) {}
  StorageBuffer(StorageBuffer&&) noexcept            = default;
  StorageBuffer& operator=(StorageBuffer&&) noexcept = default;
  StorageBuffer(const StorageBuffer&)                = delete;
  StorageBuffer& operator=(const StorageBuffer&)     = delete;
  virtual ~StorageBuffer()                           = default;

  size_t byteSize() const { return impl.size(); }
  bool isEmpty() const { return impl.isEmpty(); }
  void update(const void* data, size_t offset, size_t size) { impl.update(data, offset, size); }

 protected:
  // Protected so that derived buffers can use it; the device and the encoder get at it as friends.
  Detail::VideoBuffer impl;

  friend class Device;
  template <class>
  friend class Encoder;
};

}  // namespace Vantor
