#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/utility/export.h>

#include <cstddef>

namespace Vantor {

// 4x4 single-precision transform for column vectors, stored column by column (m[c][r] is row r
// of column c), so the 16 floats go to GPU buffers unchanged. Every building operation multiplies
// on the right: a chain of calls reads like the transforms applied to a point, last call first.
class VANTOR_API Matrix4x4 {
 public:
  Matrix4x4() = default;
  explicit Matrix4x4(const float* columnMajor);
  // The elements row by row, as a matrix is written on paper.
  Matrix4x4(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24, float a31,
            float a32, float a33, float a34, float a41, float a42, float a43, float a44);

  static Matrix4x4 mkIdentity();
  void identity();

  void setData(const float* columnMajor);
  void setData(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24,
               float a31, float a32, float a33, float a34, float a41, float a42, float a43, float a44);

  const float* data() const { return &m[0][0]; }
  float at(int x, int y) const { return m[x][y]; }
  void set(int x, int y, float v) { m[x][y] = v; }
  // Column `c` as four floats.
  float* operator[](size_t c) { return m[c]; }
  const float* operator[](size_t c) const { return m[c]; }

  // Bit for bit: 0.0 and -0.0 differ, equal NaNs are equal.
  bool operator==(const Matrix4x4& other) const;
  bool operator!=(const Matrix4x4& other) const { return !(*this == other); }

  void translate(float x, float y, float z);
  void translate(const float* xyz);
  void translate(const Vec3& v) { translate(v.x, v.y, v.z); }
  void scale(float x, float y, float z);
  void scale(float s) { scale(s, s, s); }
  void scale(const Vec3& v) { scale(v.x, v.y, v.z); }

  // Angles in degrees.
  void rotateOX(float angle);
  void rotateOY(float angle);
  void rotateOZ(float angle);
  // About the axis (x, y, z); an axis too short to have a direction leaves the matrix unchanged.
  void rotate(float angle, float x, float y, float z);

  Matrix4x4& mul(const Matrix4x4& other);
  Matrix4x4 operator*(const Matrix4x4& other) const;

  void transpose();
  // Adjugate over determinant; a singular matrix yields infinities or NaNs, not an error.
  void inverse();

  // Depth 0 to 1, looking along +z; angle is the vertical field of view in degrees.
  void perspective(float angle, float aspect, float zNear, float zFar);
  void ortho(int w, int h, float zNear, float zFar);

  void project(float x, float y, float z, float w, float& ox, float& oy, float& oz, float& ow) const;
  void project(float& x, float& y, float& z, float& w) const;
  void project(Vec4& v) const { project(v.x, v.y, v.z, v.w); }
  // The point (x, y, z, 1), divided by the resulting w.
  void project(float& x, float& y, float& z) const;
  void project(Vec3& v) const { project(v.x, v.y, v.z); }

 private:
  float m[4][4];
};

}  // namespace Vantor
