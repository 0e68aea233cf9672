#pragma once

#include <Vantor/formats/pixmap.h>
#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/rectallocator.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {

class Device;
class Sprite;

// Packs glyphs, icons and small images into a few large RGBA8 pages, so that the 2D painter draws
// them from few textures. A page's GPU texture is made from its CPU image only when a draw asks for
// it after a change (Sprite::pageRawData), so many loads cost one upload.
//
// One thread at a time loads; sprites may be copied and dropped on any thread. Sprites may outlive
// the atlas: they keep their places, while the pages' images go with it.
class VANTOR_API TextureAtlas {
 public:
  // The storage of one page.
  struct Memory {
    Pixmap cpu;
    Texture2d gpu;
    // The CPU image differs from the GPU texture.
    bool changed = true;
  };

  class VANTOR_API MemoryProvider {
   public:
    using DeviceMemory = Memory;

    DeviceMemory alloc(uint32_t w, uint32_t h);
    void free(DeviceMemory& m);
  };

  using Allocation = RectAllocator<MemoryProvider>::Allocation;

  // Without a device, for painting that never reaches the GPU.
  TextureAtlas();
  // For the pages of `device`. A page's texture is made with the device of the draw that asks for
  // it, so the atlas keeps none of its own.
  explicit TextureAtlas(Device& device);
  TextureAtlas(const TextureAtlas&)            = delete;
  TextureAtlas& operator=(const TextureAtlas&) = delete;
  virtual ~TextureAtlas();

  // Places a w x h image (tightly packed rows of `format`) and copies it into its page; w or h 0
  // gives an empty sprite.
  Sprite load(const void* data, uint32_t w, uint32_t h, TextureFormat format);
  // The first level of the pixmap.
  Sprite load(const Pixmap& pm);

  size_t pageCount() const { return alloc.pageCount(); }

  // Writes a w x h image into an RGBA8 page at (x, y): one channel becomes white with the value as
  // alpha, two channels grey with alpha, 16-bit channels give their high byte. Compressed and
  // other formats copy nothing.
  static void copyInto(Pixmap& page, uint32_t x, uint32_t y, const void* data, uint32_t w, uint32_t h,
                       TextureFormat format);

 private:
  MemoryProvider provider;
  RectAllocator<MemoryProvider> alloc{provider};
};

}  // namespace Vantor
