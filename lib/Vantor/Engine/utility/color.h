#pragma once

namespace Vantor {

// An RGBA colour of four floats, copied by value into brushes, pens and vertices.
class Color {
 public:
  constexpr Color() = default;
  constexpr Color(float r, float g, float b, float a) : rgba{r, g, b, a} {}

  constexpr float r() const { return rgba[0]; }
  constexpr float g() const { return rgba[1]; }
  constexpr float b() const { return rgba[2]; }
  constexpr float a() const { return rgba[3]; }
  constexpr void set(float r, float g, float b, float a) { *this = Color(r, g, b, a); }

  // The four floats in r, g, b, a order, as vertex and clear-colour buffers take them.
  constexpr const float* data() const { return rgba; }

  friend constexpr bool operator==(const Color&, const Color&) = default;

 private:
  float rgba[4] = {0, 0, 0, 0};
};

}  // namespace Vantor
