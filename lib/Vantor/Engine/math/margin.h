#pragma once

namespace Vantor {

// The space a widget keeps free inside its edges, in pixels.
struct Margin {
  constexpr Margin() = default;
  constexpr explicit Margin(int all) : left(all), right(all), top(all), bottom(all) {}
  constexpr Margin(int left, int right, int top, int bottom)
      : left(left), right(right), top(top), bottom(bottom) {}

  constexpr int xMargin() const { return left + right; }
  constexpr int yMargin() const { return top + bottom; }

  friend constexpr bool operator==(const Margin&, const Margin&) = default;

  int left = 0, right = 0, top = 0, bottom = 0;
};

}  // namespace Vantor
