#pragma once

#include <Vantor/2d/alignflag.h>
#include <Vantor/math/size.h>
#include <Vantor/utility/color.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace skarda {
class Font;
class Read;
}  // namespace skarda

namespace Vantor {
class Painter;
class Texture2d;
}  // namespace Vantor

// Text in one of the game's bitmap fonts: a glyph table indexed by the byte of each character and
// the font texture the table points into. Copies share the table and the texture. Measuring,
// wrapping and drawing walk the text in place and never allocate.
class VykFont {
 public:
  // A font that draws nothing: no glyphs, a table height of 16, no texture.
  VykFont();
  // Reads the glyph table (its parse errors reach the caller) and loads the texture by name.
  VykFont(skarda::Read* glyphs, std::string_view texture, const Vantor::Color& color);
  // Over a table already in memory and a texture the caller keeps alive (may be null).
  VykFont(skarda::Font table, const Vantor::Texture2d* texture, const Vantor::Color& color);

  void setScale(float s);
  int pixelSize() const { return int(fntHeight); }

  // One line from x with y as its bottom edge; a line break is drawn as the glyph of code 10.
  void drawText(Vantor::Painter& p, int x, int y, std::string_view txt) const;
  // Word-wrapped into the box whose first line has its bottom edge at by; the first firstLine
  // lines are skipped.
  void drawText(Vantor::Painter& p, int bx, int by, int bw, int bh, std::string_view txt,
                Vantor::AlignFlag align, int firstLine = 0) const;

  // Unwrapped size of every byte of the range.
  Vantor::Size textSize(std::string_view txt) const;
  Vantor::Size textSize(const char* b, const char* e) const;
  Vantor::Size textSize(const uint8_t* b, const uint8_t* e) const;
  // Wrapped to bw without a height limit.
  Vantor::Size textSize(int bw, std::string_view txt) const;
  int32_t lineCount(int bw, std::string_view txt) const;

  float fontScale() const { return scale; }
  const Vantor::Color& tint() const { return color; }
  const Vantor::Texture2d* texture() const { return tex; }
  const skarda::Font& glyphs() const { return *pfnt; }

 private:
  struct Word {
    const uint8_t* end = nullptr;
    int64_t width      = 0;
    int64_t space      = 0;
  };

  int advance(uint8_t c) const;
  void drawGlyph(Vantor::Painter& p, int64_t x, int64_t top, uint8_t c) const;
  Word getWord(const uint8_t* pos, const uint8_t* end) const;
  const uint8_t* getLine(const uint8_t* pos, const uint8_t* end, int bw) const;
  Vantor::Size processText(Vantor::Painter* p, int bx, int by, int bw, int bh, std::string_view txt,
                           Vantor::AlignFlag align, int firstLine) const;

  std::shared_ptr<skarda::Font> pfnt;
  const Vantor::Texture2d* tex = nullptr;
  uint32_t fntHeight           = 0;
  float scale                  = 0;
  Vantor::Color color;
};
