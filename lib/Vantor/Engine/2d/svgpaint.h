#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Vantor::Detail {

struct SvgRgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const SvgRgba&) const = default;
};

// What a shape is filled or stroked with. While a document is read a gradient is named by its
// reference (the text after "url(#"); the finished document holds gradients by index, or falls
// back to the colour given after the reference, or to none.
struct SvgPaint {
  enum class Kind : std::uint8_t { None, Color, CurrentColor, Gradient };

  Kind kind        = Kind::None;
  bool hasFallback = false;  // a Gradient whose colour stands in when it is missing
  SvgRgba color;
  int gradient = -1;  // index into the document's gradients

  static SvgPaint none() { return {}; }
  static SvgPaint solid(SvgRgba c) { return {Kind::Color, false, c, -1}; }

  // A fill or stroke value: none, currentColor, a colour, or url(#id) with an optional fallback
  // colour (the id is returned through `ref`). Nothing for a value that is no paint.
  static std::optional<SvgPaint> parse(std::string_view text, std::string_view* ref);
  // #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba() with numbers or percentages, transparent and
  // the named colours (ASCII case ignored).
  static std::optional<SvgRgba> parseColor(std::string_view text);

  bool operator==(const SvgPaint&) const = default;
};

}  // namespace Vantor::Detail
