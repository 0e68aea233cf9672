#pragma once

#include <Vantor/ui/font.h>

namespace vantor_kit {

// A font whose glyphs have whole-pixel measures at 16 px (one font unit is 1/64 pixel there):
// advances a 10, b 6, c 8, d 12, e 14, f 4, U+00E9 9 and blank 5 pixels; every letter is a filled
// box standing on the baseline (a and c 8 high, the others 11), so each has a sprite; blank has none.
// Ascent 12, descent -4.
Vantor::Font textFont(float pixelSize = 16.f);

}  // namespace vantor_kit
