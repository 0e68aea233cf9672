/*
 * Owns a backend descriptor array through a move-only handle, which Device creates and encoders
 * use.
 */
#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class VANTOR_API DescriptorArray final {
 public:
  DescriptorArray() = default;
  explicit DescriptorArray(AbstractGraphicsApi::DescArray* a) : impl(a) {}
  DescriptorArray(DescriptorArray&&) noexcept = default;
  // The old array passes to the moved-from object, whose destruction then releases it.
  DescriptorArray& operator=(DescriptorArray&& other) noexcept {
    std::swap(impl.handler, other.impl.handler);
    return *this;
  }

  bool isEmpty() const { return !impl; }

 private:
  Detail::DPtr<AbstractGraphicsApi::DescArray*> impl;

  friend class Device;
  template <class>
  friend class Encoder;
};

}  // namespace Vantor
