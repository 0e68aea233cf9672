#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

// A 2D projective transform. A point (x, y) maps to
//   x' = (v[0][0] x + v[1][0] y + v[2][0]) / w,  y' = (v[0][1] x + v[1][1] y + v[2][1]) / w,
//   w  =  v[0][2] x + v[1][2] y + v[2][2].
class VANTOR_API Transform {
 public:
  enum Type : std::uint8_t {
    T_AxisAligned = 0,
    T_None        = 1,
  };

  Transform(float a, float b, float c, float d, float e, float f, float g, float h, float i);

  static const Transform& identity();

  Type type() const { return tp; }

  // The translation applies before the existing transform.
  void translate(float dx, float dy);
  // Degrees; results below 2^-23 become 0, so quarter turns stay axis-aligned.
  void rotate(float angle);
  void scale(float sx, float sy);
  void map(float x, float y, float& ox, float& oy) const;

  float v[3][3];
  float scaleHH = 1, scaleHV = 1, scaleH = 1;

 private:
  Type tp = T_AxisAligned;

  void implClassify();
};

}  // namespace Vantor
