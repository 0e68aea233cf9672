#pragma once

#include <cstdint>

class Npc;
class Serialize;
class WayPoint;

// A character's locomotion. So far only the arrival tests the way net's callers rely on.
class MoveAlgo {
 public:
  explicit MoveAlgo(Npc& unit) : npc(unit) {}
  MoveAlgo(const MoveAlgo&)            = delete;
  MoveAlgo& operator=(const MoveAlgo&) = delete;

  // The movement record of the character's "/data" entry.
  void save(Serialize& fout) const;
  void load(Serialize& fin);

  // Strictly nearer than 40 cm to the point's ground, or than 140 cm while two or more hold the
  // point, since they cannot all stand on it.
  static bool isClose(const Npc& npc, const WayPoint& p);
  static bool isClose(const Npc& npc, const WayPoint& p, float dist);

  // The movement speed multiplier.
  float mulSpeed = 1;

 private:
  Npc& npc;
};
