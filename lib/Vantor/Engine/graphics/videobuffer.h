#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

namespace Vantor {
class Device;
template <class T>
class Encoder;
}  // namespace Vantor

namespace Vantor::Detail {

// The bytes behind every buffer handle; checks the range of an update before the backend sees it.
class VANTOR_API VideoBuffer final {
 public:
  VideoBuffer() = default;
  VideoBuffer(AbstractGraphicsApi::PBuffer&& b, size_t size) : impl(std::move(b)), sz(size) {}
  VideoBuffer(VideoBuffer&& other) noexcept : impl(std::move(other.impl)), sz(other.sz) { other.sz = 0; }
  VideoBuffer& operator=(VideoBuffer&& other) noexcept {
    std::swap(impl, other.impl);
    std::swap(sz, other.sz);
    return *this;
  }

  size_t size() const { return sz; }
  bool isEmpty() const { return !impl; }
  void update(const void* data, size_t offset, size_t size);

  AbstractGraphicsApi::Buffer* backend() const { return impl.get(); }

 private:
  AbstractGraphicsApi::PBuffer impl;
  size_t sz = 0;

  friend class Vantor::Device;
  template <class>
  friend class Vantor::Encoder;
};

}  // namespace Vantor::Detail
