#pragma once
#include <skarda/vecmath.h>

#include <string_view>
#include <vector>

namespace skarda {
/// The range scales of a light's animation text: white-space separated decimal numbers, up to
/// the end of the text or the first token that is not a number.
std::vector<float> parse_range_animation(std::string_view text);

/// The colours of a light's animation text: groups "(r g b)" and bare numbers, which are greys.
/// Every number keeps its low 8 bits and every colour is opaque. A malformed group is logged
/// (logger "LightPreset") and still yields its colour; a missing ')' at the very end of the text is
/// reported with a blank as the character found, since a blank cannot stand there otherwise.
std::vector<Color> parse_color_animation(std::string_view text);
}  // namespace skarda
