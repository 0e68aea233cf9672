#pragma once

#include <Vantor/graphics/texture2d.h>

namespace Vantor {

// A depth render target; `nonSampleFormat` is set when the device cannot sample its format.
class VANTOR_API ZBuffer final {
 public:
  ZBuffer() = default;
  ZBuffer(Texture2d&& t, bool nonSampleFormat) : tImpl(std::move(t)), nonSampleFormat(nonSampleFormat) {}
  ZBuffer(ZBuffer&&) noexcept            = default;
  ZBuffer& operator=(ZBuffer&&) noexcept = default;

  int w() const { return tImpl.w(); }
  int h() const { return tImpl.h(); }
  Size size() const { return tImpl.size(); }
  bool isEmpty() const { return tImpl.isEmpty(); }
  TextureFormat format() const { return tImpl.format(); }

 private:
  Texture2d tImpl;
  bool nonSampleFormat = false;

  friend class Device;
  template <class>
  friend class Encoder;
  template <class T>
  friend const Texture2d& textureCast(T& src);
};

}  // namespace Vantor
