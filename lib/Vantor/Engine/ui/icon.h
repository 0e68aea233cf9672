#pragma once

#include <Vantor/graphics/sprite.h>
#include <Vantor/utility/export.h>

#include <cstdint>
#include <vector>

namespace Vantor {

class Pixmap;
class TextureAtlas;

// An image for controls as atlas sprites, at one or more sizes, in a normal and a disabled (grey)
// variant; the style picks the sprite that fits the space it paints into. At most one sprite per
// size and state. Copies share the atlas places.
class VANTOR_API Icon {
 public:
  enum State : std::uint8_t {
    ST_Normal   = 0,
    ST_Disabled = 1,
    ST_Count    = 2,
  };

  struct SzArray {
    Sprite emplace;
    std::vector<Sprite> data;
  };

  Icon();
  // The pixmap as the normal sprite; RGB8 and RGBA8 images get a grey copy as the disabled one,
  // other formats use the same sprite in both states.
  Icon(const Pixmap& pm, TextureAtlas& atlas);

  // The sprite of exactly w x h, else the largest that fits (width first), else the first stored.
  const Sprite& sprite(int w, int h, State st) const;
  void set(State st, const Sprite& s);

 private:
  SzArray val[ST_Count];
};

}  // namespace Vantor
