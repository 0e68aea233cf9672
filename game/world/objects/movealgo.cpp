#include "movealgo.h"

#include "game/serialize.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"

bool MoveAlgo::isClose(const Npc& npc, const WayPoint& p) {
  return isClose(npc, p, p.useCount >= 2 ? 140.f : 40.f);
}

bool MoveAlgo::isClose(const Npc& npc, const WayPoint& p, float dist) {
  return (npc.position() - p.groundPos).quadLength() < dist * dist;
}

// Until locomotion keeps its own state, the record carries the one movement fact the character
// holds: whether it is in the air.
void MoveAlgo::save(Serialize& fout) const {
  fout.write(npc.inAir);
}

void MoveAlgo::load(Serialize& fin) {
  fin.read(npc.inAir);
}
