/*
 * Moves a character whose position fails testMove to the first accepted spot on rings of radius 10
 * to 100 around it, at unchanged height; if none is accepted it stays put.
 */
#include "game/gamescript.h"

#include "world/objects/npc.h"

#include <cmath>

void GameScript::fixNpcPosition(Npc& npc, float /*angle0*/, float /*distBias*/) {
  const Vantor::Vec3 at = npc.position();
  if (npc.testMove(at)) return;
  constexpr int directions = 8;
  for (float r = 10; r <= 100; r += 10) {
    for (int i = 0; i < directions; ++i) {
      // Steps of 45 degrees: i = 2 tries straight along z.
      const float a = float(i) * 6.2831853f / directions;
      const Vantor::Vec3 p{at.x + r * std::cos(a), at.y, at.z + r * std::sin(a)};
      if (npc.testMove(p)) {
        npc.setPosition(p);
        return;
      }
    }
  }
}
