#include "sprite.h"

#include <Vantor/graphics/device.h>

#include <utility>

namespace Vantor {

// The special members live here so that every share and release of a rectangle runs the library's
// own copy of the allocator code, with its one node pool.
Sprite::Sprite() = default;

Sprite::Sprite(TextureAtlas::Allocation&& a, uint32_t w, uint32_t h)
    : alloc(std::move(a)), texW(int(w)), texH(int(h)) {}

Sprite::Sprite(const Sprite& other) = default;

Sprite::Sprite(Sprite&& other) noexcept : alloc(std::move(other.alloc)), texW(other.texW), texH(other.texH) {
  other.texW = 0;
  other.texH = 0;
}

Sprite& Sprite::operator=(const Sprite& other) = default;

Sprite& Sprite::operator=(Sprite&& other) noexcept {
  std::swap(alloc, other.alloc);
  std::swap(texW, other.texW);
  std::swap(texH, other.texH);
  return *this;
}

Sprite::~Sprite() = default;

void* Sprite::pageId() const {
  return alloc.pageId();
}

Rect Sprite::pageRect() const {
  return alloc.pageRect();
}

const Texture2d& Sprite::pageRawData(Uploader& device) const {
  static const Texture2d none;
  if (alloc.isEmpty()) return none;
  TextureAtlas::Memory& m = alloc.memory();
  // A sprite that outlived its atlas keeps its place, not the page's image.
  if (m.cpu.isEmpty()) return none;
  if (m.changed) {
    device.waitIdle();
    m.gpu     = device.texture(m.cpu, false);
    m.changed = false;
  }
  return m.gpu;
}

const Texture2d& Sprite::pageRawData(Device& device) const {
  struct DeviceUploader final : Uploader {
    explicit DeviceUploader(Device& d) : dev(d) {}
    void waitIdle() override { dev.waitIdle(); }
    Texture2d texture(const Pixmap& pm, bool mips) override { return dev.texture(pm, mips); }
    Device& dev;
  } up(device);
  return pageRawData(up);
}

const Pixmap& Sprite::pageImage() const {
  static const Pixmap none;
  return alloc.isEmpty() ? none : alloc.memory().cpu;
}

}  // namespace Vantor
