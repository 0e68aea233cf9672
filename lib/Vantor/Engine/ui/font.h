#pragma once

#include <Vantor/math/size.h>
#include <Vantor/ui/fontelement.h>
#include <Vantor/utility/export.h>

#include <string>

namespace Vantor {

class Painter;
class TextureAtlas;

// Four faces (regular, bold, italic, bold italic) with a pixel size and the bold and italic switches.
// Every operation works on the face fnt[bold][italic] at the pixel size. Copies share the faces.
class VANTOR_API Font {
 public:
  using Metrics        = FontElement::Metrics;
  using LetterGeometry = FontElement::LetterGeometry;
  using Letter         = FontElement::Letter;

  Font();
  // One face loaded from the file, in all four slots.
  explicit Font(const char* path);
  explicit Font(const std::string& path);
  explicit Font(const char16_t* path);
  explicit Font(const std::u16string& path);
  Font(const FontElement& regular, const FontElement& bold, const FontElement& italic,
       const FontElement& boldItalic);

  // True when any of the four faces is empty.
  bool isEmpty() const;

  void setPixelSize(float s) { size = s; }
  float pixelSize() const { return size; }
  void setBold(bool b) { bold = b ? 1 : 0; }
  bool isBold() const { return bold != 0; }
  void setItalic(bool i) { italic = i ? 1 : 0; }
  bool isItalic() const { return italic != 0; }

  // The face slot [bold][italic].
  const FontElement& face(bool b, bool i) const { return fnt[b ? 1 : 0][i ? 1 : 0]; }

  Metrics metrics() const;
  // A char16_t is a code point by itself (surrogates are not joined).
  const LetterGeometry& letterGeometry(char16_t ch) const { return letterGeometry(char32_t(ch)); }
  const LetterGeometry& letterGeometry(char32_t ch) const;
  const Letter& letter(char16_t ch, TextureAtlas& atlas) const { return letter(char32_t(ch), atlas); }
  const Letter& letter(char32_t ch, TextureAtlas& atlas) const;
  const Letter& letter(char16_t ch, Painter& p) const { return letter(char32_t(ch), p); }
  const Letter& letter(char32_t ch, Painter& p) const;

  Size textSize(const char* text) const;
  Size textSize(const std::string& text) const { return textSize(text.c_str()); }
  // Broken into lines at maxW: (widest line, lines x ceil(pixel size)).
  Size textSize(int maxW, const char* text) const;
  Size textSize(int maxW, const std::string& text) const { return textSize(maxW, text.c_str()); }

 private:
  const FontElement& current() const { return fnt[bold][italic]; }

  FontElement fnt[2][2];
  float size          = 18.f;
  std::uint8_t bold   = 0;
  std::uint8_t italic = 0;
};

}  // namespace Vantor
