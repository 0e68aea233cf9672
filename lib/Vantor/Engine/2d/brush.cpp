/*
 * Prepares the factors that turn texel coordinates into texture coordinates, so that the painter
 * can copy them from info without knowing what it fills with. Plain colours, textures and atlas
 * sprites each fill info in their own way.
 */
#include "brush.h"

namespace Vantor {

Brush::Brush() = default;

Brush::Brush(const Color& color, PaintDevice::Blend blend) : color(color), blend(blend) {
  // With no picture the mapping is the identity over a 1 by 1 size.
  info = Info{1, 1, 1.f, 1.f, 0.f, 0.f};
}

Brush::Brush(const Texture2d& texture, PaintDevice::Blend blend, ClampMode clamp) : blend(blend), clamp(clamp) {
  implTexture(texture);
}

Brush::Brush(const Texture2d& texture, const Color& color, PaintDevice::Blend blend, ClampMode clamp)
    : color(color), blend(blend), clamp(clamp) {
  implTexture(texture);
}

Brush::Brush(const Sprite& sprite, PaintDevice::Blend blend) : spr(sprite), blend(blend) {
  implSprite();
}

Brush::Brush(const Sprite& sprite, const Color& color, PaintDevice::Blend blend)
    : spr(sprite), color(color), blend(blend) {
  implSprite();
}

void Brush::implTexture(const Texture2d& t) {
  tex    = PaintDevice::TexPtr(t);
  texFrm = t.format();
  info.w = t.w();
  info.h = t.h();
  // An empty texture has no texels to map to.
  info.invW = t.w() > 0 ? 1.f / float(t.w()) : 0.f;
  info.invH = t.h() > 0 ? 1.f / float(t.h()) : 0.f;
}

void Brush::implSprite() {
  const Rect r = spr.pageRect();
  info.w       = spr.w();
  info.h       = spr.h();
  // An empty page rectangle leaves the factors at zero. With r.x 32 and r.w 256, dx is 0.125.
  if (r.w > 0 && r.h > 0) {
    info.invW = 1.f / float(r.w);
    info.invH = 1.f / float(r.h);
    info.dx   = float(r.x) / float(r.w);
    info.dy   = float(r.y) / float(r.h);
  }
}

}  // namespace Vantor
