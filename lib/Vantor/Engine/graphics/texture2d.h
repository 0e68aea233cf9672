/*
 * Owns a reference to a backend texture and keeps its size, depth and format beside it, so those
 * are read without asking the backend; only `mipCount` does. Attachments, depth buffers and
 * storage images are friends and use the same type for their images.
 */
#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/math/size.h>
#include <Vantor/utility/export.h>

#include <utility>

namespace Vantor {

class Device;
template <class T>
class Encoder;
class Attachment;
class ZBuffer;
class StorageImage;

namespace Detail {
template <class T>
class ResourcePtr;
}

// A sampled 2D texture (or the image of an attachment, depth buffer or storage image).
class VANTOR_API Texture2d final {
 public:
  Texture2d() = default;
  Texture2d(AbstractGraphicsApi::PTexture&& t, int w, int h, int d, TextureFormat frm)
      : impl(std::move(t)), frm(frm), texW(w), texH(h), texD(d) {}
  Texture2d(Texture2d&& other) noexcept
      : impl(std::move(other.impl)), frm(other.frm), texW(other.texW), texH(other.texH), texD(other.texD) {
    // `isEmpty` goes by the sizes, so they must be zeroed for the moved-from texture to read as
    // empty.
    other.texW = other.texH = other.texD = 0;
  }
  Texture2d& operator=(Texture2d&& other) noexcept {
    // The previous texture passes to `other` and lives until that goes.
    std::swap(impl, other.impl);
    std::swap(frm, other.frm);
    std::swap(texW, other.texW);
    std::swap(texH, other.texH);
    std::swap(texD, other.texD);
    return *this;
  }

  int w() const { return texW; }
  int h() const { return texH; }
  Size size() const { return Size(texW, texH); }
  TextureFormat format() const { return frm; }
  // The depth counts too: a 256 by 256 texture made with `d` = 0 is empty, so a 2D one needs at
  // least 1.
  bool isEmpty() const { return texW < 1 || texH < 1 || texD < 1; }
  uint32_t mipCount() const { return impl ? impl->mipCount() : 0; }

 private:
  AbstractGraphicsApi::PTexture impl;
  TextureFormat frm = TextureFormat::Undefined;
  int texW          = 0;
  int texH          = 0;
  int texD          = 0;

  friend class Device;
  template <class>
  friend class Encoder;
  friend class Attachment;
  friend class ZBuffer;
  friend class StorageImage;
  template <class T>
  friend class Detail::ResourcePtr;
};

}  // namespace Vantor
