#include "sunclock.h"

#include "graphics/sky/sky.h"

namespace game_kit {

gtime lastMorningTimeAtSunHeight(Sky& sky, float height) {
  // The sun climbs from midnight until 13:09 (its elevation's peak).
  constexpr gtime highest = 47340000;
  const auto above        = [&](gtime t) {
    sky.updateLight(uint64_t(t));
    return sky.sunLight().dir().y > height;
  };
  // The first millisecond above `height`, then one back.
  gtime lo = 0, hi = highest;
  while (lo < hi) {
    const gtime mid = lo + (hi - lo) / 2;
    if (above(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  const gtime t = lo > 0 ? lo - 1 : 0;
  sky.updateLight(uint64_t(t));
  return t;
}

}  // namespace game_kit
