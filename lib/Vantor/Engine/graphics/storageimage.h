#pragma once

#include <Vantor/graphics/texture2d.h>

namespace Vantor {

// A 2D or 3D image written by shaders; a 3D image keeps its depth in the texture's `texD`.
class VANTOR_API StorageImage final {
 public:
  StorageImage() = default;
  explicit StorageImage(Texture2d&& t) : tImpl(std::move(t)) {}
  StorageImage(StorageImage&&) noexcept            = default;
  StorageImage& operator=(StorageImage&&) noexcept = default;

  int w() const { return tImpl.w(); }
  int h() const { return tImpl.h(); }
  int d() const { return tImpl.texD; }
  Size size() const { return tImpl.size(); }
  bool isEmpty() const { return tImpl.isEmpty(); }
  TextureFormat format() const { return tImpl.format(); }
  uint32_t mipCount() const { return tImpl.mipCount(); }

 private:
  Texture2d tImpl;

  friend class Device;
  template <class>
  friend class Encoder;
  template <class T>
  friend const Texture2d& textureCast(T& src);
};

}  // namespace Vantor
