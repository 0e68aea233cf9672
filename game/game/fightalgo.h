#pragma once

#include "game/definitions/fightai.h"

#include <cstdint>

class GameScript;
class Npc;
class Serialize;

// The fight planner of one non-player character: the script move chosen last and the queue of
// elementary steps it expanded into, plus the range and angle tests the fight code shares.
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

  // Plans and expands at once; true when a move was chosen.
  bool fetchInstructions(Npc& npc, Npc& target, GameScript& script);
  bool hasInstructions() const { return tr[0] != MV_NULL; }
  // The current step; an empty queue is first filled from the planned move.
  Action nextFromQueue(Npc& npc, Npc& target, GameScript& script);
  void consumeAction();
  void onClearTarget();
  void onTakeHit();

  // The move chosen from the character's fight tactic, 0 for none. The overload with the lists
  // is the planning itself; the other takes them from the game's fight-AI table.
  int32_t fillQueue(Npc& npc, Npc& target, GameScript& script);
  int32_t fillQueue(Npc& npc, Npc& target, GameScript& script, const FightAi::FA& lists);

  // Ranges in centimetres; every test compares squared lengths.
  static float weaponRange(GameScript& script, const Npc& npc);
  static bool isInAttackRange(const Npc& npc, const Npc& target, GameScript& script);
  static bool isInWRange(const Npc& npc, const Npc& target, GameScript& script);
  static bool isInGRange(const Npc& npc, const Npc& target, GameScript& script);
  static bool isInCloseupRange(const Npc& npc, const Npc& target, GameScript& script);
  static bool isInFinishRange(const Npc& npc, const Npc& target, GameScript& script);
  static float prefferedAttackDistance(const Npc& npc, const Npc& target, GameScript& script);
  static float prefferedGDistance(const Npc& npc, const Npc& target, GameScript& script);
  static float attackFinishDistance(GameScript& script);

  static bool angleTest(const Npc& npc, const Npc& target, float cosMax);
  static bool isInFocusAngle(const Npc& npc, const Npc& target);
  static bool isInFocusAngle(const Npc& npc, const Npc& target, float degrees);
  static bool isInJumpBackAngle(const Npc& npc, const Npc& target);

  int32_t queueId = 0;
  // Front first; an MV_NULL entry ends the queue.
  Action tr[6]    = {};
  bool hitFlg     = false;

 private:
  // Picks one of the list's leading moves; false for an empty list.
  bool pick(const skarda::IFightAi& list, GameScript& script);
  static float baseRange(const Npc& npc, const Npc& target, GameScript& script);
  static bool inRange(const Npc& npc, const Npc& target, float range);
};
