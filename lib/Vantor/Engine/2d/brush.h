#pragma once

#include <Vantor/2d/paintdevice.h>
#include <Vantor/graphics/sprite.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/utility/color.h>
#include <Vantor/utility/export.h>

namespace Vantor {

// The fill description: a colour written into every vertex, and a texture or an atlas sprite with
// the factors that turn texel coordinates into texture coordinates (u = x * invW + dx).
class VANTOR_API Brush {
 public:
  struct Info {
    int w = 0, h = 0;
    float invW = 0, invH = 0;
    float dx = 0, dy = 0;
  };

  Brush();
  Brush(const Color& color, PaintDevice::Blend blend);
  Brush(const Texture2d& texture, PaintDevice::Blend blend, ClampMode clamp);
  Brush(const Texture2d& texture, const Color& color, PaintDevice::Blend blend, ClampMode clamp);
  Brush(const Sprite& sprite, PaintDevice::Blend blend);
  Brush(const Sprite& sprite, const Color& color, PaintDevice::Blend blend);

  int w() const { return info.w; }
  int h() const { return info.h; }

  PaintDevice::TexPtr tex;
  TextureFormat texFrm = TextureFormat::Undefined;
  Sprite spr;
  Color color              = Color(1, 1, 1, 1);
  PaintDevice::Blend blend = PaintDevice::NoBlend;
  ClampMode clamp          = ClampMode::Repeat;
  Info info;

 private:
  void implSprite();
  void implTexture(const Texture2d& t);
};

}  // namespace Vantor
