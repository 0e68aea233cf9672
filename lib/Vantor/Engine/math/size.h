#pragma once

namespace Vantor {

// A width and a height, in pixels for widgets and textures.
template <class T>
struct BasicSize {
  constexpr BasicSize() = default;
  constexpr BasicSize(T w, T h) : w(w), h(h) {}

  // Nothing can be drawn into a size without area, negative sizes included.
  constexpr bool isEmpty() const { return w <= T(0) || h <= T(0); }

  friend constexpr bool operator==(const BasicSize&, const BasicSize&) = default;

  T w{}, h{};
};

using Size = BasicSize<int>;

}  // namespace Vantor
