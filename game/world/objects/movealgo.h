#pragma once

class Npc;
class WayPoint;

// A character's locomotion. So far only the arrival tests the way net's callers rely on.
class MoveAlgo {
 public:
  // Strictly nearer than 40 cm to the point's ground, or than 140 cm while two or more hold the
  // point, since they cannot all stand on it.
  static bool isClose(const Npc& npc, const WayPoint& p);
  static bool isClose(const Npc& npc, const WayPoint& p, float dist);
};
