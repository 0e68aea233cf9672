#pragma once

#include <Vantor/graphics/textureatlas.h>
#include <Vantor/math/basicpoint.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class Device;
class Texture2d;

// An image placed in a texture atlas: a counted share of its rectangle in one page. Copies share the
// rectangle; the last one to go frees it.
class VANTOR_API Sprite final {
 public:
  Sprite();
  Sprite(const Sprite& other);
  Sprite(Sprite&& other) noexcept;
  Sprite& operator=(const Sprite& other);
  Sprite& operator=(Sprite&& other) noexcept;
  ~Sprite();

  int w() const { return texW; }
  int h() const { return texH; }
  Size size() const { return Size(texW, texH); }
  bool isEmpty() const { return alloc.isEmpty(); }

  // Identity of the page, null when empty: draws of one page can share a texture.
  void* pageId() const;
  // The sprite's position in its page with the page's size; all 0 when empty.
  Rect pageRect() const;
  // The page's CPU image (an empty pixmap for an empty sprite).
  const Pixmap& pageImage() const;
  // What a page upload needs of a device.
  class VANTOR_API Uploader {
   public:
    virtual ~Uploader()                                    = default;
    virtual void waitIdle()                                = 0;
    virtual Texture2d texture(const Pixmap& pm, bool mips) = 0;
  };

  // The page's GPU texture, made again from the CPU image when a load changed it since. Submitted
  // frames may still sample the old texture, so the device is idle before it is replaced. An empty
  // sprite gives an empty texture at once.
  const Texture2d& pageRawData(Uploader& device) const;
  const Texture2d& pageRawData(Device& device) const;

 private:
  Sprite(TextureAtlas::Allocation&& a, uint32_t w, uint32_t h);

  TextureAtlas::Allocation alloc;
  int texW = 0;
  int texH = 0;

  friend class TextureAtlas;
};

}  // namespace Vantor
