#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/size.h>

namespace Vantor {

// An axis-aligned rectangle: the top-left corner and the size, y downwards.
template <class T>
struct BasicRect {
  constexpr BasicRect() = default;
  constexpr BasicRect(T x, T y, T w, T h) : x(x), y(y), w(w), h(h) {}

  constexpr BasicPoint<T, 2> pos() const { return {x, y}; }
  constexpr BasicSize<T> size() const { return {w, h}; }
  constexpr bool isEmpty() const { return w <= T(0) || h <= T(0); }

  // Half-open on the right and bottom, so neighbouring rectangles never both hold a point.
  constexpr bool contains(T px, T py) const { return x <= px && px < x + w && y <= py && py < y + h; }
  constexpr bool contains(const BasicPoint<T, 2>& p) const { return contains(p.x, p.y); }

  friend constexpr bool operator==(const BasicRect&, const BasicRect&) = default;

  T x{}, y{}, w{}, h{};
};

using Rect = BasicRect<int>;

}  // namespace Vantor
