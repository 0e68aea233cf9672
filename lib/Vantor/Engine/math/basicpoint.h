/*
 * Provides component-wise arithmetic, comparison and length measures for points of two to four
 * components. The components live in a base specialised per dimension, and the class on top adds
 * the operators. Compound assignments run through one private helper that visits the components,
 * scalar forms first spread the scalar into a point, and the binary operators work on a copy using
 * the compound ones.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Vantor {

namespace Detail {
// The named components of a point; BasicPoint adds the arithmetic on top.
template <class T, size_t dimension>
struct PointComponents;

// The primary template has no definition, so a dimension without a specialisation does not
// compile. These stay plain aggregates because the constructors initialise them with braces.
template <class T>
struct PointComponents<T, 2> {
  T x{}, y{};
};

template <class T>
struct PointComponents<T, 3> {
  T x{}, y{}, z{};
};

template <class T>
struct PointComponents<T, 4> {
  T x{}, y{}, z{}, w{};
};
}  // namespace Detail

// Small fixed-size vector: the integer points of widgets and events, the float vectors of world
// space and the GPU-side words. Components start at zero.
template <class T, size_t dimension>
class BasicPoint : public Detail::PointComponents<T, dimension> {
  using Base = Detail::PointComponents<T, dimension>;

 public:
  static_assert(dimension >= 2 && dimension <= 4);

  constexpr BasicPoint() = default;
  // The constraints tie the argument count to the dimension, so a 3D point cannot be built from
  // two values.
  constexpr BasicPoint(T x, T y) requires(dimension == 2) : Base{x, y} {}
  constexpr BasicPoint(T x, T y, T z) requires(dimension == 3) : Base{x, y, z} {}
  constexpr BasicPoint(T x, T y, T z, T w) requires(dimension == 4) : Base{x, y, z, w} {}

  constexpr BasicPoint& operator+=(const BasicPoint& o) {
    return apply(o, [](T& a, T b) { a += b; });
  }
  constexpr BasicPoint& operator-=(const BasicPoint& o) {
    return apply(o, [](T& a, T b) { a -= b; });
  }
  constexpr BasicPoint& operator*=(const BasicPoint& o) {
    return apply(o, [](T& a, T b) { a *= b; });
  }
  // For an integer T the quotient truncates toward zero, (7, -7) / (2, 2) being (3, -3), and no
  // component of o may be zero.
  constexpr BasicPoint& operator/=(const BasicPoint& o) {
    return apply(o, [](T& a, T b) { a /= b; });
  }
  // The scalar is taken by value, so p *= p.x scales every component by the old x.
  constexpr BasicPoint& operator*=(T s) {
    return apply(splat(s), [](T& a, T b) { a *= b; });
  }
  constexpr BasicPoint& operator/=(T s) {
    return apply(splat(s), [](T& a, T b) { a /= b; });
  }

  friend constexpr BasicPoint operator+(BasicPoint a, const BasicPoint& b) { return a += b; }
  friend constexpr BasicPoint operator-(BasicPoint a, const BasicPoint& b) { return a -= b; }
  friend constexpr BasicPoint operator*(BasicPoint a, const BasicPoint& b) { return a *= b; }
  friend constexpr BasicPoint operator/(BasicPoint a, const BasicPoint& b) { return a /= b; }
  friend constexpr BasicPoint operator*(BasicPoint a, T s) { return a *= s; }
  friend constexpr BasicPoint operator*(T s, BasicPoint a) { return a *= s; }
  friend constexpr BasicPoint operator/(BasicPoint a, T s) { return a /= s; }
  // Subtracting from zero turns a float 0 into +0, where a plain minus sign would give -0.
  constexpr BasicPoint operator-() const { return BasicPoint() - *this; }

  // Exact comparison without a tolerance; a float point holding a NaN is unequal even to itself.
  friend constexpr bool operator==(const BasicPoint& a, const BasicPoint& b) {
    bool eq = a.x == b.x && a.y == b.y;
    if constexpr (dimension > 2) eq = eq && a.z == b.z;
    if constexpr (dimension > 3) eq = eq && a.w == b.w;
    return eq;
  }

  // The sum is kept in T: with int, the point (50000, 0) by itself needs 2500000000, which is out
  // of range.
  static constexpr T dotProduct(const BasicPoint& a, const BasicPoint& b) {
    T sum = a.x * b.x + a.y * b.y;
    if constexpr (dimension > 2) sum += a.z * b.z;
    if constexpr (dimension > 3) sum += a.w * b.w;
    return sum;
  }

  // Order matters: (1,0,0) by (0,1,0) gives (0,0,1), and swapping the arguments flips the sign.
  static constexpr BasicPoint crossProduct(const BasicPoint& a,
                                           const BasicPoint& b) requires(dimension == 3) {
    return BasicPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  }

  // The vector scaled to length 1; a zero vector stays zero, which is what every caller wants
  // for a degenerate direction.
  static BasicPoint normalize(const BasicPoint& v) {
    auto len = v.length();
    if (len == 0) return v;
    BasicPoint r = v;
    // Only the first lambda argument is used; r is passed again just to reuse the component walk.
    // (3, 4) with length 5 becomes (0.6, 0.8).
    r.apply(r, [len](T& a, T) { a = T(a / len); });
    return r;
  }

  constexpr T quadLength() const { return dotProduct(*this, *this); }
  // For an integer T the result is a double, so the length of Point(3, 4) is 5.0.
  auto length() const { return std::sqrt(quadLength()); }
  constexpr T manhattanLength() const {
    T sum = abs(this->x) + abs(this->y);
    if constexpr (dimension > 2) sum += abs(this->z);
    if constexpr (dimension > 3) sum += abs(this->w);
    return sum;
  }

 private:
  // The cast returns types narrower than int to T after promotion. The lowest value of a signed
  // integer has no positive counterpart and must not be passed.
  static constexpr T abs(T v) { return v < T(0) ? T(-v) : v; }

  static constexpr BasicPoint splat(T s) {
    BasicPoint p;
    p.x = s;
    p.y = s;
    if constexpr (dimension > 2) p.z = s;
    if constexpr (dimension > 3) p.w = s;
    return p;
  }

  // The branches must be if constexpr, because z and w do not exist as members in the smaller
  // dimensions.
  template <class Op>
  constexpr BasicPoint& apply(const BasicPoint& o, Op op) {
    op(this->x, o.x);
    op(this->y, o.y);
    if constexpr (dimension > 2) op(this->z, o.z);
    if constexpr (dimension > 3) op(this->w, o.w);
    return *this;
  }
};

using Point  = BasicPoint<int, 2>;
using PointF = BasicPoint<float, 2>;
using Vec2   = BasicPoint<float, 2>;
using Vec3   = BasicPoint<float, 3>;
using Vec4   = BasicPoint<float, 4>;
using IVec3  = BasicPoint<int, 3>;

}  // namespace Vantor
