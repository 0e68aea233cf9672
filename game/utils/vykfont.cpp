#include "vykfont.h"

#include "resources.h"

#include <skarda/font.h>

#include <algorithm>

VykFont::VykFont() : pfnt(std::make_shared<skarda::Font>()) {
  pfnt->height = 16;
}

VykFont::VykFont(skarda::Read* glyphs, std::string_view texture, const Vantor::Color& color)
    : pfnt(std::make_shared<skarda::Font>()), color(color) {
  pfnt->load(glyphs);
  tex = Resources::loadTexture(texture, false);
  setScale(1.f);
}

void VykFont::setScale(float s) {
  scale = s;
  // A glyph file's height is any 32-bit value; a product past the integer range would not convert.
  const float h = std::min(std::max(1.f, s * float(pfnt->height)), 4294967040.f);
  fntHeight     = uint32_t(h);
}
