#pragma once

#include <Vantor/utility/color.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace skarda {
class Font;
class Read;
}  // namespace skarda

namespace Vantor {
class Texture2d;
}

// Text in one of the game's bitmap fonts: its glyph table and font texture. Only loading and the
// line height are in place so far; measuring and drawing come with the game's screens.
class VykFont {
 public:
  // A font that draws nothing: no glyphs, a table height of 16, no texture.
  VykFont();
  // Reads the glyph table (its parse errors reach the caller) and loads the texture by name.
  VykFont(skarda::Read* glyphs, std::string_view texture, const Vantor::Color& color);

  void setScale(float s);
  int pixelSize() const { return int(fntHeight); }

  float fontScale() const { return scale; }
  const Vantor::Color& tint() const { return color; }
  const Vantor::Texture2d* texture() const { return tex; }
  const skarda::Font& glyphs() const { return *pfnt; }

 private:
  std::shared_ptr<skarda::Font> pfnt;
  const Vantor::Texture2d* tex = nullptr;
  uint32_t fntHeight           = 0;
  float scale                  = 0;
  Vantor::Color color;
};
