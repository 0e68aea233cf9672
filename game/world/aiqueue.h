/*
 * Holds the script commands waiting for one character, each as a record with a kind and a set of
 * shared slots. A command is made by one of the static ai functions, which fill in an AiAction and
 * touch no queue; it takes effect only after the caller hands it to pushBack. The consumer tests
 * size(), takes the front with pop, and can return it with pushFront. Targets, points and items
 * are raw pointers, so the queue has to be told when an item leaves the world.
 */
#pragma once

#include "game/scriptfn.h"
#include "graphics/mesh/pose.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// Forward declarations are enough, since this header uses these types only through pointers and
// references.
class Item;
class Npc;
class Serialize;
class WayPoint;

// The commands a character's script queued and the character carries out one by one over many
// ticks, so a state function may queue a long sequence in one go.
class AiQueue final {
 public:
  // The numbers are written to saved games as they stand, so renumbering a kind would turn saved
  // commands into different ones; a new kind needs an unused value. The fixed 32-bit type lets
  // load keep a number that is not in this list.
  enum Action : uint32_t {
    AI_None             = 0,
    AI_LookAtNpc        = 1,
    AI_StopLookAt       = 2,
    AI_RemoveWeapon     = 3,
    AI_TurnToNpc        = 4,
    AI_GoToNpc          = 5,
    AI_GoToNextFp       = 6,
    AI_GoToPoint        = 7,
    AI_StartState       = 8,
    AI_PlayAnim         = 9,
    AI_PlayAnimBs       = 10,
    AI_Wait             = 11,
    AI_StandUp          = 12,
    AI_StandUpQuick     = 13,
    AI_EquipArmor       = 14,
    AI_EquipBestArmor   = 15,
    AI_EquipMelee       = 16,
    AI_EquipRange       = 17,
    AI_UseMob           = 18,
    AI_UseItem          = 19,
    AI_UseItemToState   = 20,
    AI_Teleport         = 21,
    AI_DrawWeaponMelee  = 22,
    AI_DrawWeaponRange  = 23,
    AI_DrawSpell        = 24,
    AI_Attack           = 25,
    AI_Flee             = 26,
    AI_Dodge            = 27,
    AI_UnEquipWeapons   = 28,
    AI_UnEquipArmor     = 29,
    AI_Output           = 30,
    AI_OutputSvm        = 31,
    AI_OutputSvmOverlay = 32,
    AI_ProcessInfo      = 33,
    AI_StopProcessInfo  = 34,
    AI_ContinueRoutine  = 35,
    AI_AlignToFp        = 36,
    AI_AlignToWp        = 37,
    AI_SetNpcsToState   = 38,
    AI_SetWalkMode      = 39,
    AI_FinishingMove    = 40,
    AI_DrawWeapon       = 41,
    AI_TakeItem         = 42,
    AI_GotoItem         = 43,
    AI_PointAtNpc       = 44,
    AI_PointAt          = 45,
    AI_StopPointAt      = 46,
    AI_PrintScreen      = 47,
    AI_LookAt           = 48,
    AI_WhirlToNpc       = 49,
    AI_TurnAway         = 50,
  };

  // One queued command. References are not owned: the world outlives the queue's use of them.
  struct AiAction {
    Action act             = AI_None;
    Npc* target            = nullptr;
    // Set by aiStartState alone.
    Npc* victim            = nullptr;
    const WayPoint* point  = nullptr;
    // Left out of saved games, so an AI_TakeItem or AI_GotoItem command has a null item after
    // loading.
    Item* item             = nullptr;
    // The state function for AI_StartState, or the function given to aiSetNpcsToState.
    ScriptFn func          = ScriptFn(0);
    // Read according to act: an order id for speech, a duration for AI_Wait, a radius for
    // AI_SetNpcsToState, the x position for AI_PrintScreen.
    int32_t i0             = 0;
    // The second number of kinds that need two: the state for AI_UseItemToState, the mana for
    // AI_DrawSpell, the y position for AI_PrintScreen.
    int32_t i1             = 0;
    std::string s0;
    // i2 and s1 are saved for AI_PrintScreen only; another kind that used them would lose them on
    // saving unless save and load were extended together.
    int32_t i2             = 0;
    std::string s1;
  };

  AiQueue() = default;

  size_t size() const { return aiActions.size(); }
  // A run of look-at-character commands collapses into the latest one.
  void pushBack(AiAction&& a);
  // Puts back an action that cannot run yet; it comes out first.
  void pushFront(AiAction&& a);
  // The caller tests size() first.
  AiAction pop();
  void clear() { aiActions.clear(); }
  // The smallest order id of the queued speech and dialogue-closing actions; the int maximum
  // without any.
  int aiOutputOrderId() const;
  // Must be called when an item leaves the world, or a queued command could keep a pointer to a
  // destroyed item.
  void onWldItemRemoved(const Item& itm);

  void save(Serialize& fout) const;
  void load(Serialize& fin);

  static AiAction aiLookAtNpc(Npc* other);
  static AiAction aiStopLookAt();
  static AiAction aiRemoveWeapon();
  static AiAction aiTurnToNpc(Npc* other);
  static AiAction aiGoToNpc(Npc* other);
  static AiAction aiGoToNextFp(std::string_view fp);
  static AiAction aiGoToPoint(const WayPoint& to);
  static AiAction aiStartState(ScriptFn stateFn, int behavior, Npc* other, Npc* victim, std::string_view wp);
  static AiAction aiPlayAnim(std::string_view ani);
  static AiAction aiPlayAnimBs(std::string_view ani, BodyState bs);
  static AiAction aiWait(uint64_t dt);
  static AiAction aiStandup();
  static AiAction aiStandupQuick();
  static AiAction aiEquipArmor(int32_t id);
  static AiAction aiEquipBestArmor();
  static AiAction aiEquipBestMeleeWeapon();
  static AiAction aiEquipBestRangedWeapon();
  static AiAction aiUseMob(std::string_view name, int st);
  static AiAction aiUseItem(int32_t id);
  static AiAction aiUseItemToState(int32_t id, int32_t state);
  static AiAction aiTeleport(const WayPoint& to);
  static AiAction aiReadyMeleeWeapon();
  static AiAction aiReadyRangedWeapon();
  static AiAction aiReadySpell(int32_t spell, int32_t mana);
  static AiAction aiAttack();
  static AiAction aiFlee();
  static AiAction aiDodge();
  static AiAction aiUnEquipWeapons();
  static AiAction aiUnEquipArmor();
  static AiAction aiOutput(Npc& to, std::string_view text, int order);
  static AiAction aiOutputSvm(Npc& to, std::string_view text, int order);
  static AiAction aiOutputSvmOverlay(Npc& to, std::string_view text, int order);
  static AiAction aiProcessInfo(Npc& other);
  static AiAction aiStopProcessInfo(int order);
  static AiAction aiContinueRoutine();
  static AiAction aiAlignToFp();
  static AiAction aiAlignToWp();
  static AiAction aiSetNpcsToState(ScriptFn func, int radius);
  static AiAction aiSetWalkMode(WalkBit w);
  static AiAction aiFinishingMove(Npc& other);
  static AiAction aiDrawWeapon();
  static AiAction aiTakeItem(Item& item);
  static AiAction aiGotoItem(Item& item);
  static AiAction aiPointAtNpc(Npc& other);
  static AiAction aiPointAt(const WayPoint& to);
  static AiAction aiStopPointAt();
  static AiAction aiPrintScreen(int time, std::string_view font, int x, int y, std::string_view msg);
  static AiAction aiLookAt(const WayPoint* to);
  static AiAction aiWhirlToNpc(Npc* other);
  static AiAction aiTurnAway(Npc* other);

 private:
  // A deque, because commands are added at both ends and taken from the front.
  std::deque<AiAction> aiActions;
};
