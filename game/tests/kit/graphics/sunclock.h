#pragma once

#include "game/gametime.h"

class Sky;

namespace game_kit {

// The last millisecond of the morning (from midnight while the sun climbs) at which the
// sky's sun stands no higher than `height` (the y of its direction): the world time that gives a
// frame that sun. The sky's light is left where that time puts it.
gtime lastMorningTimeAtSunHeight(Sky& sky, float height);

}  // namespace game_kit
