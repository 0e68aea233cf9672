#pragma once

#include <Vantor/2d/alignflag.h>
#include <Vantor/2d/brush.h>
#include <Vantor/2d/paintdevice.h>
#include <Vantor/2d/pen.h>
#include <Vantor/2d/transform.h>
#include <Vantor/math/basicpoint.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/ui/font.h>
#include <Vantor/utility/export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vantor {

class PaintEvent;
class TextureAtlas;
class Utf8Iterator;

// The 2D drawing front over a paint event: it maps painter coordinates (offset by the event's origin)
// through its transform to target pixels, clips to its scissor on the CPU and hands normalised device
// coordinates to the device. One painter is one paint pass of its device.
class VANTOR_API Painter {
 public:
  enum Mode : std::uint8_t {
    Clear    = 0,
    Preserve = 1,
  };

  static constexpr PaintDevice::Blend NoBlend = PaintDevice::NoBlend;
  static constexpr PaintDevice::Blend Alpha   = PaintDevice::Alpha;
  static constexpr PaintDevice::Blend Add     = PaintDevice::Add;

  Painter(PaintEvent& e, Mode m);
  Painter(const Painter&)            = delete;
  Painter& operator=(const Painter&) = delete;
  ~Painter();

  // Replaces the clip: (x, y, w, h) from the paint origin, corners ordered.
  void setScissor(int x, int y, int w, int h);
  void setScissor(const Rect& r);
  // In target pixels, without the origin and without ordering.
  void setScissor(int x, int y, unsigned w, unsigned h);
  // The clip rectangle relative to the paint origin.
  Rect scissor() const;

  void setBrush(const Brush& b);
  void setPen(const Pen& p);
  void setFont(const Font& f);
  const Brush& brush() const { return s.br; }
  const Pen& pen() const { return s.pn; }
  const Font& font() const { return s.fnt; }

  void translate(int x, int y);
  void translate(const Point& p);
  void rotate(float angle);
  void scale(float x, float y);

  void pushState();
  // Back to the last saved state; nothing without one.
  void popState();

  void drawRect(int x, int y, int w, int h);
  void drawRect(int x, int y, unsigned w, unsigned h);
  void drawRect(const Rect& r);
  void drawRect(int x, int y, int w, int h, int u1, int v1, int u2, int v2);
  void drawRect(int x, int y, int w, int h, float u1, float v1, float u2, float v2);
  void drawRect(float x, float y, float w, float h, float u1, float v1, float u2, float v2);

  void drawLine(int x1, int y1, int x2, int y2);
  void drawLine(const Point& a, const Point& b);

  void drawTriangle(int x0, int y0, float u0, float v0, int x1, int y1, float u1, float v1, int x2, int y2,
                    float u2, float v2);
  void drawTriangle(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1, float x2,
                    float y2, float u2, float v2);

  // On the baseline y from the pen position x.
  void drawText(int x, int y, const char* txt);
  void drawText(int x, int y, const std::string& txt);
  void drawText(int x, int y, const char16_t* txt);
  void drawText(int x, int y, const std::u16string& txt);
  // Broken into lines at w and aligned in the rectangle.
  void drawText(int x, int y, int w, int h, const char* txt, AlignFlag flg);
  void drawText(int x, int y, int w, int h, const std::string& txt, AlignFlag flg);
  void drawText(const Rect& r, const char* txt, AlignFlag flg);
  void drawText(const Rect& r, const std::string& txt, AlignFlag flg);

 private:
  enum State : std::uint8_t {
    StNo    = 0,
    StBrush = 1,
    StPen   = 2,
  };

  struct Tr {
    Transform mat = Transform::identity();
    float invW    = 0;
    float invH    = 0;
  };

  struct ScissorRect {
    int ox = 0, oy = 0;
    int x = 0, y = 0, x1 = 0, y1 = 0;
  };

  struct InternalState {
    Brush br;
    Pen pn;
    Font fnt;
    Tr tr;
    ScissorRect scRect;
    float invW = 1, invH = 1, dU = 0, dV = 0;
  };

  struct FPoint {
    float x = 0, y = 0, u = 0, v = 0;
  };

  void implBrushState();
  void implPenState();
  void implApplyBrush();
  void implApplyPen();
  void implAddPoint(float x, float y, float u, float v);
  void implRectAxisAligned(int x1, int y1, int x2, int y2, float u1, float v1, float u2, float v2);
  void implRectGeneral(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2);
  void implDrawTrig(const FPoint& a, const FPoint& b, const FPoint& c, int stage);
  void implDrawWideLine(float width, int x1, int y1, int x2, int y2);
  void implDrawGlyph(char32_t ch, int& penX, int baseline, const Font& scaled, const Color& color);
  static int calcLineWidth(const Utf8Iterator& begin, const Utf8Iterator& end, const Font& font,
                           TextureAtlas& atlas);

  PaintDevice& dev;
  TextureAtlas& ta;
  PaintDevice::Point pt;
  State state = StNo;
  InternalState s;
  std::vector<InternalState> stStk;
  // A target without pixels: nothing is drawn into it.
  bool noTarget = false;

  friend class Font;
  friend struct PainterTestAccess;
};

}  // namespace Vantor
