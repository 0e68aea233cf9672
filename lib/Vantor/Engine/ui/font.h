#pragma once

#include <Vantor/ui/fontelement.h>
#include <Vantor/utility/export.h>

namespace Vantor {

// Four faces (regular, bold, italic, bold italic) with a pixel size and the bold and italic switches.
// Copies share the faces.
class VANTOR_API Font {
 public:
  Font();
  Font(const FontElement& regular, const FontElement& bold, const FontElement& italic,
       const FontElement& boldItalic);

  // True when any of the four faces is empty.
  bool isEmpty() const;

  void setPixelSize(float s) { size = s; }
  float pixelSize() const { return size; }
  void setBold(bool b) { bold = b; }
  bool isBold() const { return bold; }
  void setItalic(bool i) { italic = i; }
  bool isItalic() const { return italic; }

  // The face slot [bold][italic].
  const FontElement& face(bool b, bool i) const { return fnt[b ? 1 : 0][i ? 1 : 0]; }

 private:
  FontElement fnt[2][2];
  float size  = 18.f;
  bool bold   = false;
  bool italic = false;
};

}  // namespace Vantor
