#pragma once

#include <Vantor/formats/pixmap.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {

// The record behind a Pixmap. Pixels live on the C heap so that codec buffers can be adopted as
// they are; they are released with PixmapCodec::freeImg.
struct Pixmap::Impl {
  constexpr Impl() = default;
  Impl(uint32_t w, uint32_t h, TextureFormat frm);
  Impl(const Impl& other);
  Impl(const Impl& src, TextureFormat conv);
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  uint8_t* data     = nullptr;
  uint32_t w        = 0;
  uint32_t h        = 0;
  size_t dataSz     = 0;
  TextureFormat frm = TextureFormat::RGB8;
  uint32_t mipCnt   = 1;

  // Bytes of one level of the given size; std::bad_alloc when that cannot be represented.
  static size_t levelBytes(TextureFormat frm, uint32_t w, uint32_t h);

  static Impl zero;

 private:
  void convertDxt(const Impl& src);
  void convertChannels(const Impl& src);
};

}  // namespace Vantor
