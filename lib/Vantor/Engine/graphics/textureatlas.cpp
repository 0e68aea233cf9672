/*
 * Places images of many pixel formats in shared RGBA8 pages. `load` reserves a rectangle, converts
 * the pixels into the page's CPU image and marks the page as changed; the GPU texture is not
 * touched here but remade by `Sprite::pageRawData` when it finds that mark.
 */
#include "textureatlas.h"

#include "sprite.h"

#include <Vantor/utility/log.h>

#include <cstring>

namespace Vantor {

namespace {
// Keeps the upper 8 bits of a 16-bit channel in host byte order: 0xABCD gives 0xAB. The copy
// through `memcpy` allows a source address that is not aligned to 2.
uint8_t high(const uint8_t* p) {
  uint16_t v = 0;
  std::memcpy(&v, p, 2);
  return uint8_t(v >> 8);
}

struct Rgba {
  uint8_t r, g, b, a;
};

// One page pixel from one source pixel of format `F`.
template <TextureFormat F>
Rgba pixel(const uint8_t* s) {
  // A single channel is taken as coverage: the value 128 becomes white with alpha 128. Two
  // channels are grey and alpha.
  if constexpr (F == TextureFormat::R8) return {255, 255, 255, s[0]};
  if constexpr (F == TextureFormat::RG8) return {s[0], s[0], s[0], s[1]};
  if constexpr (F == TextureFormat::RGB8) return {s[0], s[1], s[2], 255};
  if constexpr (F == TextureFormat::R16) return {255, 255, 255, high(s)};
  if constexpr (F == TextureFormat::RG16) {
    const uint8_t l = high(s);
    return {l, l, l, high(s + 2)};
  }
  if constexpr (F == TextureFormat::RGB16) return {high(s), high(s + 2), high(s + 4), 255};
  if constexpr (F == TextureFormat::RGBA16) return {high(s), high(s + 2), high(s + 4), high(s + 6)};
  return {};
}

template <TextureFormat F>
void convert(uint8_t* dst, size_t dstStride, const uint8_t* src, uint32_t w, uint32_t h) {
  const size_t bpp = Pixmap::bppForFormat(F);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* d       = dst + y * dstStride;
    // Source rows follow each other without padding: with 5 RGB8 pixels to a row, row 2 starts at
    // byte 30. The cast makes the product `size_t` from the first factor on.
    const uint8_t* s = src + size_t(y) * w * bpp;
    for (uint32_t x = 0; x < w; ++x, d += 4, s += bpp) {
      const Rgba p = pixel<F>(s);
      d[0]         = p.r;
      d[1]         = p.g;
      d[2]         = p.b;
      d[3]         = p.a;
    }
  }
}
}  // namespace

TextureAtlas::Memory TextureAtlas::MemoryProvider::alloc(uint32_t w, uint32_t h) {
  Memory m;
  m.cpu     = Pixmap(w, h, TextureFormat::RGBA8);
  // The new page has no GPU texture yet, so it starts out as changed.
  m.changed = true;
  return m;
}

void TextureAtlas::MemoryProvider::free(DeviceMemory& m) {
  // `Sprite::pageRawData` takes an empty CPU image as the sign that the page is gone and returns
  // an empty texture.
  m.cpu     = Pixmap();
  m.gpu     = Texture2d();
  m.changed = true;
}

TextureAtlas::TextureAtlas() = default;

// The device is not kept: a page is uploaded through the one later given to `Sprite::pageRawData`.
TextureAtlas::TextureAtlas(Device&) {}

TextureAtlas::~TextureAtlas() = default;

Sprite TextureAtlas::load(const void* data, uint32_t w, uint32_t h, TextureFormat format) {
  Allocation a = alloc.alloc(w, h);
  if (a.isEmpty()) return Sprite();
  Memory& m       = a.memory();
  const Point pos = a.pos();
  // `m` refers to memory reached through `a`, so the pixels and the mark are written before `a`
  // moves into the sprite.
  copyInto(m.cpu, uint32_t(pos.x), uint32_t(pos.y), data, w, h, format);
  m.changed = true;
  return Sprite(std::move(a), w, h);
}

Sprite TextureAtlas::load(const Pixmap& pm) {
  return load(pm.data(), pm.w(), pm.h(), pm.format());
}

void TextureAtlas::copyInto(Pixmap& page, uint32_t x, uint32_t y, const void* data, uint32_t w, uint32_t h,
                            TextureFormat format) {
  const size_t stride = size_t(page.w()) * 4;
  // Address of the rectangle's first pixel: in a page 512 wide the stride is 2048, so x = 10, y =
  // 3 lies at byte 3 * 2048 + 40 = 6184.
  auto* dst           = static_cast<uint8_t*>(page.data()) + y * stride + size_t(x) * 4;
  auto* src           = static_cast<const uint8_t*>(data);
  switch (format) {
    case TextureFormat::R8:
      return convert<TextureFormat::R8>(dst, stride, src, w, h);
    case TextureFormat::RG8:
      return convert<TextureFormat::RG8>(dst, stride, src, w, h);
    case TextureFormat::RGB8:
      return convert<TextureFormat::RGB8>(dst, stride, src, w, h);
    case TextureFormat::RGBA8:
      // The layout already matches the page, so whole rows are copied, one at a time because the
      // page's rows can be longer than the image's.
      for (uint32_t i = 0; i < h; ++i) std::memcpy(dst + i * stride, src + size_t(i) * w * 4, size_t(w) * 4);
      return;
    case TextureFormat::R16:
      return convert<TextureFormat::R16>(dst, stride, src, w, h);
    case TextureFormat::RG16:
      return convert<TextureFormat::RG16>(dst, stride, src, w, h);
    case TextureFormat::RGB16:
      return convert<TextureFormat::RGB16>(dst, stride, src, w, h);
    case TextureFormat::RGBA16:
      return convert<TextureFormat::RGBA16>(dst, stride, src, w, h);
    case TextureFormat::DXT1:
    case TextureFormat::DXT3:
    case TextureFormat::DXT5:
      Log::d("compressed sprites are not implemented");
      return;
    default:
      return;
  }
}

}  // namespace Vantor
