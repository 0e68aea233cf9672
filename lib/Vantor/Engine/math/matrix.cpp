/*
 * Implements a 4x4 float matrix stored by column, m[column][row], and applied to column vectors.
 * The translate, scale and rotate methods multiply the current matrix from the right by editing
 * its columns, so the transform added last acts first on a point. The identity, setData,
 * perspective and ortho methods replace the whole content instead, so they belong before such
 * calls. The project methods apply the result to coordinates.
 */
#include "matrix.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace Vantor {

namespace {
constexpr float degToRad = 0.017453292f;

// dst = a*col_a + b*col_b, all four rows.
inline void combine(float* dst, float a, const float* colA, float b, const float* colB) {
  for (int r = 0; r < 4; ++r) dst[r] = a * colA[r] + b * colB[r];
}
}  // namespace

// The pointer must supply 16 floats, the first four being column 0.
Matrix4x4::Matrix4x4(const float* columnMajor) {
  setData(columnMajor);
}

// Arguments read row by row as on paper, so a translation goes into a14, a24 and a34.
Matrix4x4::Matrix4x4(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24,
                     float a31, float a32, float a33, float a34, float a41, float a42, float a43, float a44) {
  setData(a11, a12, a13, a14, a21, a22, a23, a24, a31, a32, a33, a34, a41, a42, a43, a44);
}

Matrix4x4 Matrix4x4::mkIdentity() {
  Matrix4x4 r;
  r.identity();
  return r;
}

void Matrix4x4::identity() {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m[c][r] = (c == r) ? 1.f : 0.f;
}

void Matrix4x4::setData(const float* columnMajor) {
  std::memcpy(m, columnMajor, sizeof(m));
}

void Matrix4x4::setData(float a11, float a12, float a13, float a14, float a21, float a22, float a23,
                        float a24, float a31, float a32, float a33, float a34, float a41, float a42,
                        float a43, float a44) {
  const float rows[4][4] = {
      {a11, a12, a13, a14}, {a21, a22, a23, a24}, {a31, a32, a33, a34}, {a41, a42, a43, a44}};
  // Swaps the indices to turn the row-wise arguments into column storage.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m[c][r] = rows[r][c];
}

// Compares bits, not values: 0 and -0 count as different, and NaNs with equal bits as the same.
bool Matrix4x4::operator==(const Matrix4x4& other) const {
  return std::memcmp(m, other.m, sizeof(m)) == 0;
}

// Only column 3 changes. The offset is taken along the current axes: after scale(2, 2, 2) on an
// identity, translate(1, 0, 0) adds 2 to m[3][0].
void Matrix4x4::translate(float x, float y, float z) {
  for (int r = 0; r < 4; ++r) m[3][r] += x * m[0][r] + y * m[1][r] + z * m[2][r];
}

void Matrix4x4::translate(const float* xyz) {
  translate(xyz[0], xyz[1], xyz[2]);
}

// Column 3 is left alone, so a translation already in the matrix keeps its size.
void Matrix4x4::scale(float x, float y, float z) {
  for (int r = 0; r < 4; ++r) {
    m[0][r] *= x;
    m[1][r] *= y;
    m[2][r] *= z;
  }
}

// The angle is in degrees. From an identity, 90 turns the Y axis onto Z.
void Matrix4x4::rotateOX(float angle) {
  const float a = angle * degToRad, c = std::cos(a), s = std::sin(a);
  // Both new columns need both old ones, so they are built aside before either is written back.
  float c1[4], c2[4];
  combine(c1, c, m[1], s, m[2]);
  combine(c2, c, m[2], -s, m[1]);
  std::memcpy(m[1], c1, sizeof(c1));
  std::memcpy(m[2], c2, sizeof(c2));
}

// The signs are arranged so that, from an identity, 90 degrees turns Z onto X and X onto -Z.
void Matrix4x4::rotateOY(float angle) {
  const float a = angle * degToRad, c = std::cos(a), s = std::sin(a);
  float c0[4], c2[4];
  combine(c0, c, m[0], -s, m[2]);
  combine(c2, s, m[0], c, m[2]);
  std::memcpy(m[0], c0, sizeof(c0));
  std::memcpy(m[2], c2, sizeof(c2));
}

// From an identity, 90 degrees turns X onto Y and Y onto -X.
void Matrix4x4::rotateOZ(float angle) {
  const float a = angle * degToRad, c = std::cos(a), s = std::sin(a);
  float c0[4], c1[4];
  combine(c0, c, m[0], s, m[1]);
  combine(c1, c, m[1], -s, m[0]);
  std::memcpy(m[0], c0, sizeof(c0));
  std::memcpy(m[1], c1, sizeof(c1));
}

// Rotates by degrees around an arbitrary axis, which need not have length 1. An axis of
// practically zero length has no direction, so the matrix is left unchanged, which also avoids
// dividing by zero.
void Matrix4x4::rotate(float angle, float x, float y, float z) {
  const float len = std::sqrt(x * x + y * y + z * z);
  if (len <= 1.1920929e-7f) return;

  // A quaternion holds half the angle. For 90 degrees around (0, 0, 2), qz and qw are both about
  // 0.7071, so R[0][0] is 0 and R[1][0] is 1, the same turn as rotateOZ(90).
  const float half = angle * degToRad * 0.5f;
  const float s = std::sin(half), qw = std::cos(half);
  const float qx = x * s / len, qy = y * s / len, qz = z * s / len;

  // R[i][j] is row i, column j of the quaternion's rotation.
  const float R[3][3] = {
      {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)},
      {2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)},
      {2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)},
  };

  // Each new column mixes all three old ones, so none may be overwritten until all are computed.
  // Column 3 is not involved.
  float cols[3][4];
  for (int j = 0; j < 3; ++j)
    for (int r = 0; r < 4; ++r) cols[j][r] = R[0][j] * m[0][r] + R[1][j] * m[1][r] + R[2][j] * m[2][r];
  for (int j = 0; j < 3; ++j)
    for (int r = 0; r < 4; ++r) m[j][r] = cols[j][r];
}

// The other matrix goes on the right, so its transform reaches a point before this one does.
Matrix4x4& Matrix4x4::mul(const Matrix4x4& other) {
  *this = *this * other;
  return *this;
}

// Column c of the result is this matrix applied to column c of other, summed as a combination of
// this matrix's columns.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& other) const {
  Matrix4x4 out;
  for (int c = 0; c < 4; ++c) {
    float col[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const float b = other.m[c][k];
      for (int r = 0; r < 4; ++r) col[r] += m[k][r] * b;
    }
    std::memcpy(out.m[c], col, sizeof(col));
  }
  return out;
}

// Visits only pairs with j above i; covering the full square would swap each pair twice and undo
// the work.
void Matrix4x4::transpose() {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) std::swap(m[i][j], m[j][i]);
}

void Matrix4x4::inverse() {
  // The inverse of the transpose is the transpose of the inverse, so the array can be inverted
  // as it lies, whichever index is taken as the row. 2x2 minors of the first two and the last
  // two index pairs make up every 3x3 cofactor.
  const auto& a  = m;
  const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];

  const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

  // Each 2x2 minor of the first pair is multiplied by the complementary one of the last pair. For
  // a diagonal of 2, 2, 2, 1, s0 is 4 and c5 is 2, so det is 8.
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;

  // Gathered in a separate array because a refers to m itself, and writing results early would
  // corrupt the entries still to be read.
  const float adj[4][4] = {
      {a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3, -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3,
       a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3, -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3},
      {-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1, a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1,
       -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1, a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1},
      {a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0, -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0,
       a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0, -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0},
      {-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0, a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0,
       -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0, a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0},
  };

  // The matrix must be invertible; a det of 0 fills the result with infinities or NaNs.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = adj[i][j] / det;
}

// The angle is the full vertical field of view in degrees, and aspect is width over height. Depth
// runs from 0 at zNear to 1 at zFar: with 1 and 2, m[2][2] is 2 and m[3][2] is -2, so z = 2 gives
// (4 - 2) / 2 = 1. The two planes must differ.
void Matrix4x4::perspective(float angle, float aspect, float zNear, float zFar) {
  const double t = std::tan(double(angle) * std::numbers::pi / 180.0 * 0.5);
  std::memset(m, 0, sizeof(m));
  m[0][0] = float(1.0 / t / double(aspect));
  m[1][1] = float(1.0 / t);
  m[2][2] = zFar / (zFar - zNear);
  m[3][2] = -zNear * zFar / (zFar - zNear);
  // Copies z into w, so the later division by w shrinks distant points.
  m[2][3] = 1.f;
}

void Matrix4x4::ortho(int w, int h, float zNear, float zFar) {
  std::memset(m, 0, sizeof(m));
  // Converted before dividing, since 600 / 800 in integers would be 0 rather than 0.75.
  m[0][0] = float(h) / float(w);
  m[1][1] = 1.f;
  m[2][2] = 2.f / (zFar - zNear);
  m[3][3] = 1.f;
}

// The inputs are taken by value, which lets the in-place overloads pass the same variables as
// input and output.
void Matrix4x4::project(float x, float y, float z, float w, float& ox, float& oy, float& oz,
                        float& ow) const {
  float out[4];
  for (int r = 0; r < 4; ++r) out[r] = m[0][r] * x + m[1][r] * y + m[2][r] * z + m[3][r] * w;
  ox = out[0];
  oy = out[1];
  oz = out[2];
  ow = out[3];
}

void Matrix4x4::project(float& x, float& y, float& z, float& w) const {
  project(x, y, z, w, x, y, z, w);
}

// Treats the input as a point, with w = 1 so that translation applies, then divides by the
// resulting w, which must not be 0. With a 90 degree perspective and aspect 1, (1, 0, 2) gets w =
// 2 and x = 0.5.
void Matrix4x4::project(float& x, float& y, float& z) const {
  float w = 1.f;
  project(x, y, z, w, x, y, z, w);
  x /= w;
  y /= w;
  z /= w;
}

}  // namespace Vantor
