#include "movealgo.h"

#include "world/objects/npc.h"
#include "world/waypoint.h"

bool MoveAlgo::isClose(const Npc& npc, const WayPoint& p) {
  return isClose(npc, p, p.useCount >= 2 ? 140.f : 40.f);
}

bool MoveAlgo::isClose(const Npc& npc, const WayPoint& p, float dist) {
  return (npc.position() - p.groundPos).quadLength() < dist * dist;
}

void MoveAlgo::save(Serialize&) const {}

void MoveAlgo::load(Serialize&) {}
