#include "font.h"

namespace Vantor {

Font::Font() = default;

Font::Font(const FontElement& regular, const FontElement& bold, const FontElement& italic,
           const FontElement& boldItalic) {
  fnt[0][0] = regular;
  fnt[1][0] = bold;
  fnt[0][1] = italic;
  fnt[1][1] = boldItalic;
}

bool Font::isEmpty() const {
  return fnt[0][0].isEmpty() || fnt[0][1].isEmpty() || fnt[1][0].isEmpty() || fnt[1][1].isEmpty();
}

}  // namespace Vantor
