/*
 * Small value types for vectors, a quaternion, a colour and square matrices, each with access by
 * index. The vectors and the colour inherit their arithmetic and comparison from `Components`,
 * which views the derived object as a plain array. That view depends on the fields lying in order
 * without gaps and on the base taking up no room, which the size checks at the end watch over.
 */
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace skarda {
namespace detail {
/// Component-wise operations shared by the float vectors and the colour.
template <typename Self, typename T, std::size_t N>
struct Components {
  T& operator[](std::size_t i) { return pointer()[i]; }
  const T& operator[](std::size_t i) const { return pointer()[i]; }

  // Element 0 is the first field declared in `Self`, so reordering the fields changes what an
  // index means. The index is not checked against N.
  T* pointer() { return reinterpret_cast<T*>(static_cast<Self*>(this)); }
  const T* pointer() const { return reinterpret_cast<const T*>(static_cast<const Self*>(this)); }

  friend Self operator*(const Self& a, T s) {
    Self r = a;
    // For Color the product is computed as int and the cast keeps its low eight bits: 100 * 3 =
    // 300 becomes 44.
    for (std::size_t i = 0; i < N; ++i) r[i] = static_cast<T>(r[i] * s);
    return r;
  }
  friend Self operator*(T s, const Self& a) { return a * s; }
  friend Self operator*(const Self& a, const Self& b) {
    Self r = a;
    for (std::size_t i = 0; i < N; ++i) r[i] = static_cast<T>(r[i] * b[i]);
    return r;
  }
  friend bool operator==(const Self& a, const Self& b) {
    for (std::size_t i = 0; i < N; ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }
};
}  // namespace detail

struct Vec2 : detail::Components<Vec2, float, 2> {
  float x = 0, y = 0;
  Vec2() = default;
  Vec2(float x, float y) : x(x), y(y) {}
};

struct Vec3 : detail::Components<Vec3, float, 3> {
  float x = 0, y = 0, z = 0;
  Vec3() = default;
  Vec3(float x, float y, float z) : x(x), y(y), z(z) {}
  friend Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
};

struct Vec4 : detail::Components<Vec4, float, 4> {
  float x = 0, y = 0, z = 0, w = 0;
  Vec4() = default;
  Vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
};

// Index 0 is `w`, not `x`, and a default Quat is all zero rather than the identity rotation.
struct Quat {
  float w = 0, x = 0, y = 0, z = 0;
  float& operator[](std::size_t i) { return pointer()[i]; }
  const float& operator[](std::size_t i) const { return pointer()[i]; }
  float* pointer() { return &w; }
  const float* pointer() const { return &w; }
  friend bool operator==(const Quat&, const Quat&) = default;
};

struct Color : detail::Components<Color, std::uint8_t, 4> {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  Color() = default;
  Color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) : r(r), g(g), b(b), a(a) {}
};

/// Column-major matrices; files store them row by row.
template <typename Column, std::size_t N>
struct Matrix {
  std::array<Column, N> columns{};

  Column& operator[](std::size_t i) { return columns[i]; }
  const Column& operator[](std::size_t i) const { return columns[i]; }

  // Returns a new matrix and leaves this one alone. Rows read from a file straight into `columns`
  // get their column-major form this way.
  [[nodiscard]] Matrix transpose() const {
    Matrix r;
    for (std::size_t c = 0; c < N; ++c)
      for (std::size_t row = 0; row < N; ++row) r.columns[row][c] = columns[c][row];
    return r;
  }
  static Matrix identity() {
    // Starts out all zero, because the column types default to zero; that leaves just the diagonal
    // to set.
    Matrix r;
    for (std::size_t i = 0; i < N; ++i) r.columns[i][i] = 1.0f;
    return r;
  }
  friend bool operator==(const Matrix& a, const Matrix& b) { return a.columns == b.columns; }
};

struct Mat3 : Matrix<Vec3, 3> {
  Mat3() = default;
  // Implicit on purpose of use: `transpose` and `identity` return the base type, and this turns
  // their result back into a Mat3.
  Mat3(const Matrix<Vec3, 3>& m) : Matrix<Vec3, 3>(m) {}
};
struct Mat4 : Matrix<Vec4, 4> {
  Mat4() = default;
  Mat4(const Matrix<Vec4, 4>& m) : Matrix<Vec4, 4>(m) {}
};

// A failure here means the array view in `Components` no longer matches the fields.
static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16 && sizeof(Color) == 4);
}  // namespace skarda
