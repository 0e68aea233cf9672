#pragma once

#include <optional>
#include <string_view>

namespace Vantor::Detail {

// Lengths in user units (px at 96 dots per inch): a number with px, pt, pc, mm, cm, in, em, ex
// or %, or none. Fonts are not known here, so em counts 16 px and ex 8 px.
class SvgLength {
 public:
  static constexpr float dotsPerInch = 96;
  static constexpr float fontSize    = 16;

  // Percentages are of `percentBase`. Nothing for text that is no length.
  static std::optional<float> parse(std::string_view text, float percentBase);
};

}  // namespace Vantor::Detail
