/*
 * Builds the commands a character's script issues, keeps them in order until they are carried out,
 * and writes them to and reads them from a saved game. The static builders share the
 * general-purpose slots of one AiAction, so the meaning of i0, i1 or s0 depends on the action
 * kind, and builder and consumer must agree on it. Commands enter through pushBack, leave through
 * pop and can return to the head through pushFront. aiOutputOrderId and onWldItemRemoved scan the
 * waiting commands without adding or dropping one.
 */
#include "aiqueue.h"

#include "game/serialize.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Slots the caller does not set afterwards keep their defaults: null pointers, zero numbers, empty
// strings.
AiQueue::AiAction make(AiQueue::Action act) {
  AiQueue::AiAction a;
  a.act = act;
  return a;
}

AiQueue::AiAction withTarget(AiQueue::Action act, Npc* target) {
  auto a   = make(act);
  a.target = target;
  return a;
}

// The text is copied into the action's own string, since a command may wait in the queue after the
// caller's text is gone.
AiQueue::AiAction withText(AiQueue::Action act, std::string_view s0, int32_t i0 = 0) {
  auto a = make(act);
  a.s0   = std::string(s0);
  a.i0   = i0;
  return a;
}

AiQueue::AiAction withPoint(AiQueue::Action act, const WayPoint* to) {
  auto a  = make(act);
  a.point = to;
  return a;
}

AiQueue::AiAction withItem(AiQueue::Action act, Item* item) {
  auto a = make(act);
  a.item = item;
  return a;
}

// The order id lands in i0, the slot aiOutputOrderId compares.
AiQueue::AiAction speech(AiQueue::Action act, Npc& to, std::string_view text, int order) {
  auto a   = withText(act, text, order);
  a.target = &to;
  return a;
}

// act, target, victim, point name, func, i0, i1 and s0's length: the least one action takes.
constexpr uint64_t minSavedAction = 8 * sizeof(uint32_t);

}  // namespace

// Just the last entry is compared, so the order among other commands holds: look at A, look at B
// leaves only B, while look at A, wait, look at B stays three commands.
void AiQueue::pushBack(AiAction&& a) {
  if (!aiActions.empty() && aiActions.back().act == AI_LookAtNpc && a.act == AI_LookAtNpc) {
    aiActions.back() = std::move(a);
    return;
  }
  aiActions.push_back(std::move(a));
}

void AiQueue::pushFront(AiAction&& a) {
  aiActions.push_front(std::move(a));
}

AiQueue::AiAction AiQueue::pop() {
  // Moved out first, because pop_front destroys the element.
  AiAction a = std::move(aiActions.front());
  aiActions.pop_front();
  return a;
}

int AiQueue::aiOutputOrderId() const {
  int ret = std::numeric_limits<int32_t>::max();
  for (auto& a : aiActions) {
    // For these four kinds i0 is an order id; elsewhere it can be a duration or a radius and must
    // not be compared. Speech with order 7, a wait of 3 and a dialogue close with order 5 give 5.
    if (a.act != AI_Output && a.act != AI_OutputSvm && a.act != AI_OutputSvmOverlay && a.act != AI_StopProcessInfo)
      continue;
    ret = std::min(ret, a.i0);
  }
  return ret;
}

// The affected commands stay queued with a null item, so whoever carries them out has to expect
// one. The scan runs to the end because several commands can name the same item.
void AiQueue::onWldItemRemoved(const Item& itm) {
  for (auto& a : aiActions)
    if (a.item == &itm) a.item = nullptr;
}

void AiQueue::save(Serialize& fout) const {
  fout.write(uint32_t(aiActions.size()));
  for (auto& a : aiActions) {
    // load reads the same fields in the same order, so a field added here must be added there and
    // counted in minSavedAction.
    fout.write(int32_t(a.act), a.target, a.victim, a.point, a.func, a.i0, a.i1, a.s0);
    if (a.act == AI_PrintScreen) fout.write(a.i2, a.s1);
  }
}

// Replaces whatever was queued. The size check multiplies in 64 bits: a count of 134217728 times
// 32 bytes is 4294967296, which would wrap to 0 in 32 bits and pass.
void AiQueue::load(Serialize& fin) {
  uint32_t n = 0;
  fin.read(n);
  // A damaged count fails here, before it sizes the queue.
  fin.checkLeft(uint64_t(n) * minSavedAction);
  aiActions.resize(n);
  for (auto& a : aiActions) {
    // Items are not saved, and only print-screen actions carry i2 and s1.
    a         = AiAction();
    int32_t act = 0;
    fin.read(act, a.target, a.victim, a.point, a.func, a.i0, a.i1, a.s0);
    // Kept as read, even outside the known kinds: the consumer drops what it does not know.
    a.act = Action(uint32_t(act));
    // Needs a.act already set: it tells whether two more fields follow, and a wrong answer would
    // start the next action at the wrong place in the stream.
    if (a.act == AI_PrintScreen) fin.read(a.i2, a.s1);
  }
}

AiQueue::AiAction AiQueue::aiLookAtNpc(Npc* other) { return withTarget(AI_LookAtNpc, other); }
AiQueue::AiAction AiQueue::aiStopLookAt() { return make(AI_StopLookAt); }
AiQueue::AiAction AiQueue::aiRemoveWeapon() { return make(AI_RemoveWeapon); }
AiQueue::AiAction AiQueue::aiTurnToNpc(Npc* other) { return withTarget(AI_TurnToNpc, other); }
AiQueue::AiAction AiQueue::aiGoToNpc(Npc* other) { return withTarget(AI_GoToNpc, other); }
AiQueue::AiAction AiQueue::aiGoToNextFp(std::string_view fp) { return withText(AI_GoToNextFp, fp); }
AiQueue::AiAction AiQueue::aiGoToPoint(const WayPoint& to) { return withPoint(AI_GoToPoint, &to); }

// The wp text travels in s0 and the behavior in i0; both character pointers are stored as given,
// null included.
AiQueue::AiAction AiQueue::aiStartState(ScriptFn stateFn, int behavior, Npc* other, Npc* victim,
                                        std::string_view wp) {
  auto a   = withText(AI_StartState, wp, behavior);
  a.func   = stateFn;
  a.target = other;
  a.victim = victim;
  return a;
}

AiQueue::AiAction AiQueue::aiPlayAnim(std::string_view ani) { return withText(AI_PlayAnim, ani); }
AiQueue::AiAction AiQueue::aiPlayAnimBs(std::string_view ani, BodyState bs) {
  return withText(AI_PlayAnimBs, ani, int32_t(bs));
}

AiQueue::AiAction AiQueue::aiWait(uint64_t dt) {
  auto a = make(AI_Wait);
  a.i0   = int32_t(uint32_t(dt));
  return a;
}

AiQueue::AiAction AiQueue::aiStandup() { return make(AI_StandUp); }
AiQueue::AiAction AiQueue::aiStandupQuick() { return make(AI_StandUpQuick); }

AiQueue::AiAction AiQueue::aiEquipArmor(int32_t id) {
  auto a = make(AI_EquipArmor);
  a.i0   = id;
  return a;
}

AiQueue::AiAction AiQueue::aiEquipBestArmor() { return make(AI_EquipBestArmor); }
AiQueue::AiAction AiQueue::aiEquipBestMeleeWeapon() { return make(AI_EquipMelee); }
AiQueue::AiAction AiQueue::aiEquipBestRangedWeapon() { return make(AI_EquipRange); }
AiQueue::AiAction AiQueue::aiUseMob(std::string_view name, int st) { return withText(AI_UseMob, name, st); }

AiQueue::AiAction AiQueue::aiUseItem(int32_t id) {
  auto a = make(AI_UseItem);
  a.i0   = id;
  return a;
}

AiQueue::AiAction AiQueue::aiUseItemToState(int32_t id, int32_t state) {
  auto a = make(AI_UseItemToState);
  a.i0   = id;
  a.i1   = state;
  return a;
}

AiQueue::AiAction AiQueue::aiTeleport(const WayPoint& to) { return withPoint(AI_Teleport, &to); }
AiQueue::AiAction AiQueue::aiReadyMeleeWeapon() { return make(AI_DrawWeaponMelee); }
AiQueue::AiAction AiQueue::aiReadyRangedWeapon() { return make(AI_DrawWeaponRange); }

// The spell goes in i0 and the mana in i1.
AiQueue::AiAction AiQueue::aiReadySpell(int32_t spell, int32_t mana) {
  auto a = make(AI_DrawSpell);
  a.i0   = spell;
  a.i1   = mana;
  return a;
}

AiQueue::AiAction AiQueue::aiAttack() { return make(AI_Attack); }
AiQueue::AiAction AiQueue::aiFlee() { return make(AI_Flee); }
AiQueue::AiAction AiQueue::aiDodge() { return make(AI_Dodge); }
AiQueue::AiAction AiQueue::aiUnEquipWeapons() { return make(AI_UnEquipWeapons); }
AiQueue::AiAction AiQueue::aiUnEquipArmor() { return make(AI_UnEquipArmor); }

AiQueue::AiAction AiQueue::aiOutput(Npc& to, std::string_view text, int order) {
  return speech(AI_Output, to, text, order);
}

AiQueue::AiAction AiQueue::aiOutputSvm(Npc& to, std::string_view text, int order) {
  return speech(AI_OutputSvm, to, text, order);
}

AiQueue::AiAction AiQueue::aiOutputSvmOverlay(Npc& to, std::string_view text, int order) {
  return speech(AI_OutputSvmOverlay, to, text, order);
}

AiQueue::AiAction AiQueue::aiProcessInfo(Npc& other) { return withTarget(AI_ProcessInfo, &other); }

AiQueue::AiAction AiQueue::aiStopProcessInfo(int order) {
  auto a = make(AI_StopProcessInfo);
  a.i0   = order;
  return a;
}

AiQueue::AiAction AiQueue::aiContinueRoutine() { return make(AI_ContinueRoutine); }
AiQueue::AiAction AiQueue::aiAlignToFp() { return make(AI_AlignToFp); }
AiQueue::AiAction AiQueue::aiAlignToWp() { return make(AI_AlignToWp); }

AiQueue::AiAction AiQueue::aiSetNpcsToState(ScriptFn func, int radius) {
  auto a = make(AI_SetNpcsToState);
  a.func = func;
  a.i0   = radius;
  return a;
}

AiQueue::AiAction AiQueue::aiSetWalkMode(WalkBit w) {
  auto a = make(AI_SetWalkMode);
  a.i0   = int32_t(w);
  return a;
}

AiQueue::AiAction AiQueue::aiFinishingMove(Npc& other) { return withTarget(AI_FinishingMove, &other); }
AiQueue::AiAction AiQueue::aiDrawWeapon() { return make(AI_DrawWeapon); }
AiQueue::AiAction AiQueue::aiTakeItem(Item& item) { return withItem(AI_TakeItem, &item); }
AiQueue::AiAction AiQueue::aiGotoItem(Item& item) { return withItem(AI_GotoItem, &item); }
AiQueue::AiAction AiQueue::aiPointAtNpc(Npc& other) { return withTarget(AI_PointAtNpc, &other); }
AiQueue::AiAction AiQueue::aiPointAt(const WayPoint& to) { return withPoint(AI_PointAt, &to); }
AiQueue::AiAction AiQueue::aiStopPointAt() { return make(AI_StopPointAt); }

// The message and x use the common slots s0 and i0, and y uses i1. The time and the font go in i2
// and s1, which are saved for this kind alone.
AiQueue::AiAction AiQueue::aiPrintScreen(int time, std::string_view font, int x, int y, std::string_view msg) {
  auto a = withText(AI_PrintScreen, msg, x);
  a.i1   = y;
  a.i2   = time;
  a.s1   = std::string(font);
  return a;
}

// Takes a pointer where aiPointAt takes a reference, so a null point can be queued.
AiQueue::AiAction AiQueue::aiLookAt(const WayPoint* to) { return withPoint(AI_LookAt, to); }
AiQueue::AiAction AiQueue::aiWhirlToNpc(Npc* other) { return withTarget(AI_WhirlToNpc, other); }
AiQueue::AiAction AiQueue::aiTurnAway(Npc* other) { return withTarget(AI_TurnAway, other); }
