/*
 * Wraps a backend acceleration structure in a move-only handle that Device fills and encoders
 * read.
 */
#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class VANTOR_API AccelerationStructure final {
 public:
  AccelerationStructure() = default;
  explicit AccelerationStructure(AbstractGraphicsApi::AccelerationStructure* a) : impl(a) {}
  AccelerationStructure(AccelerationStructure&&) noexcept = default;
  // Swapping leaves the previous structure in the moved-from handle, which lets go of it when it
  // is destroyed or reassigned.
  AccelerationStructure& operator=(AccelerationStructure&& other) noexcept {
    std::swap(impl, other.impl);
    return *this;
  }

  bool isEmpty() const { return !impl; }

 private:
  Detail::DSharedPtr<AbstractGraphicsApi::AccelerationStructure*> impl;

  friend class Device;
  template <class>
  friend class Encoder;
};

}  // namespace Vantor
