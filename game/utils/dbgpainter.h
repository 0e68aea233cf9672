#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>

#include <array>
#include <string_view>

namespace Vantor {
class Brush;
class Painter;
class Pen;
}  // namespace Vantor

// Draws developer overlays on top of a frame: world points in centimetres are projected through the
// camera's view-projection onto the viewport and drawn as 2D lines, squares and text. Lives on the
// stack of one paint.
class DbgPainter {
 public:
  DbgPainter(Vantor::Painter& painter, const Vantor::Matrix4x4& mvp, int w, int h);

  void setBrush(const Vantor::Brush& brush);
  void setPen(const Vantor::Pen& pen);
  // The overlays' usual kit: an opaque colour, a one-pixel pen.
  void setPen(float r, float g, float b);
  void setBrush(float r, float g, float b);

  // y is the bottom edge of the line.
  void drawText(int x, int y, std::string_view txt);
  void drawText(const Vantor::Vec3& a, std::string_view txt);
  void drawLine(const Vantor::Vec3& a, const Vantor::Vec3& b);
  void drawPoint(const Vantor::Vec3& a, int radius);
  void drawAabb(const Vantor::Vec3& min, const Vantor::Vec3& max);
  void drawObb(const Vantor::Matrix4x4& m, const Vantor::Vec3& min, const Vantor::Vec3& max);
  void drawObb(const Vantor::Matrix4x4& m, const std::array<Vantor::Vec3, 2>& bbox);

  Vantor::Painter& painter;
  const Vantor::Matrix4x4 mvp;
  const int w = 0;
  const int h = 0;

 private:
  // The pixel of a world point, false when it lies behind or at the eye or off any int pixel.
  bool toScreen(const Vantor::Vec3& p, int& x, int& y) const;
  void drawBox(const Vantor::Matrix4x4* m, const Vantor::Vec3& min, const Vantor::Vec3& max);
};
