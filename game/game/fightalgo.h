#pragma once

#include <cstdint>

class Serialize;

// The fight planner of one non-player character: the script move chosen last and the queue of
// elementary steps it expanded into. The planning itself comes with the fight AI.
class FightAlgo {
 public:
  // One elementary step of a fight move.
  enum Action : uint8_t {
    MV_NULL      = 0,
    MV_MOVEG     = 1,
    MV_MOVE      = 2,
    MV_JUMPBACK  = 3,
    MV_ATTACK    = 4,
    MV_ATTACKL   = 5,
    MV_ATTACKR   = 6,
    MV_STRAFEL   = 7,
    MV_STRAFER   = 8,
    MV_BLOCK     = 9,
    MV_WAIT      = 10,
    MV_WAITLONG  = 11,
    MV_TURN2HIT  = 12,
    MV_TURN      = 13,
    MV_TURNG     = 14,
    MV_STRAFE_E  = 15,
  };

  // 11 bytes: queueId, the six steps, hitFlg.
  void save(Serialize& fout) const;
  void load(Serialize& fin);

  int32_t queueId = 0;
  // Front first; an MV_NULL entry ends the queue.
  Action tr[6]    = {};
  bool hitFlg     = false;
};
