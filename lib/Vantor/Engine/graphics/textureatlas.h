#pragma once

#include <Vantor/utility/export.h>

namespace Vantor {

// Packs glyphs, icons and small images into a few large pages for the 2D painter. This is the start of
// the class: the pages, the packing and the sprites come with the GPU device.
class VANTOR_API TextureAtlas {
 public:
  TextureAtlas();
  TextureAtlas(const TextureAtlas&)            = delete;
  TextureAtlas& operator=(const TextureAtlas&) = delete;
  virtual ~TextureAtlas();
};

}  // namespace Vantor
