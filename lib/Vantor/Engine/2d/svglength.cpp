/*
 * Reads one number and multiplies it by its unit's size in pixels; anything but space after that
 * makes the text no length.
 */
#include "svglength.h"

#include "svgscanner.h"

namespace Vantor::Detail {

std::optional<float> SvgLength::parse(std::string_view text, float percentBase) {
  SvgScanner in(text);
  in.skipSpace();
  float v;
  if (!in.number(v)) return std::nullopt;
  static constexpr struct {
    std::string_view unit;
    float px;
  } units[] = {
      {"px", 1},
      {"pt", dotsPerInch / 72},
      {"pc", dotsPerInch / 6},
      {"mm", dotsPerInch / 25.4f},
      {"cm", dotsPerInch / 2.54f},
      {"in", dotsPerInch},
      {"em", fontSize},
      {"ex", fontSize / 2},
  };
  float scale = 1;
  if (in.consume('%')) {
    scale = percentBase / 100;
  } else {
    for (const auto& u : units) {
      if (in.consume(u.unit)) {
        scale = u.px;
        break;
      }
    }
  }
  in.skipSpace();
  if (!in.atEnd()) return std::nullopt;
  // "2in" gives 2 * 96 = 192, "50%" of 200 gives 50 * (200 / 100) = 100, and a bare number keeps
  // scale 1.
  return v * scale;
}

}  // namespace Vantor::Detail
