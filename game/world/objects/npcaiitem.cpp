// The AI actions that go through the inventory, world items and usable objects. Each answers
// whether the action goes back to the front of its queue.
#include "npc.h"

#include "game/gamescript.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/world.h"

namespace {
// Close enough to a usable object's attach point to take it.
constexpr float mobReach = 165.f;
}  // namespace

bool Npc::implAiItemAction(const AiQueue::AiAction& act) {
  GameScript* s = owner.script();
  switch (act.act) {
    case AiQueue::AI_EquipArmor:
      invent.equipArmor(act.i0, *this);
      return false;
    case AiQueue::AI_EquipBestArmor:
      invent.equipBestArmor(*this);
      return false;
    case AiQueue::AI_EquipMelee:
      invent.equipBestMeleeWeapon(*this);
      return false;
    case AiQueue::AI_EquipRange:
      invent.equipBestRangedWeapon(*this);
      return false;
    case AiQueue::AI_UnEquipWeapons:
      if (s != nullptr) invent.unequipWeapons(*s, *this);
      return false;
    case AiQueue::AI_UnEquipArmor:
      if (s != nullptr) invent.unequipArmor(*s, *this);
      return false;
    case AiQueue::AI_UseItemToState: {
      if (act.i0 == 0) return false;
      const int state = act.i1;
      if (state >= 1) stopDlgAnim();
      if (state >= 0) return !invent.putState(*this, size_t(uint32_t(act.i0)), state);
      // A negative state puts whatever is in hand away, whichever class was named. No item has
      // class 0, so putState always answers false here after stopping the item animation: that
      // answer is the put-away done, not a refusal, or the queue would stall on it for good.
      invent.putState(*this, 0, state);
      return false;
    }
    case AiQueue::AI_TakeItem:
      return act.item != nullptr && takeItem(*act.item) == nullptr;
    default:
      return false;
  }
}

bool Npc::implAiUseMob(const AiQueue::AiAction& act) {
  if (act.i0 < 0) return currentInteract != nullptr && !setInteraction(nullptr);

  Interactive* mob = owner.availableMob(*this, act.s0);
  if (mob == nullptr) return false;
  if (currentInteract != nullptr && currentInteract != mob) {
    // Leaving takes the object's own time; the new one is asked for on a later tick.
    setInteraction(nullptr);
    return true;
  }
  if (currentInteract == nullptr) {
    const Vantor::Vec3 at = mob->nearestPoint(*this);
    if (!MoveAlgo::isClose(*this, at, mobReach)) {
      go2.set(at);
      return true;
    }
  }
  setInteraction(mob, false);
  if (currentInteract == mob && mob->stateId() == act.i0) {
    clearGoTo();
    return false;
  }
  return true;
}
