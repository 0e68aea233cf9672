#pragma once

#include <Vantor/graphics/texture2d.h>

namespace Vantor::Detail {

template <class T>
class ResourcePtr;

// A copyable share of a texture's backend object, kept by caches that must outlive the handle.
template <>
class ResourcePtr<Texture2d> {
 public:
  ResourcePtr() = default;
  explicit ResourcePtr(const Texture2d& t) : impl(t.impl) {}

  bool isEmpty() const { return !impl; }
  AbstractGraphicsApi::Texture* get() const { return impl.get(); }

 private:
  AbstractGraphicsApi::PTexture impl;
};

}  // namespace Vantor::Detail
