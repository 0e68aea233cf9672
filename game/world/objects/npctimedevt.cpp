/*
 * Applies the item, ammunition and torch events of an animation frame by changing the inventory,
 * its visible slots or the torch. Events run in time order because one can build on a slot that an
 * earlier one filled or cleared. Items are created by script name; without a script or a matching
 * symbol nothing is created, and the later events still run.
 */
#include "npc.h"

#include "game/gamescript.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>

#include <algorithm>

// The item, ammunition and torch events an animation frame reached.

void Npc::tickTimedEvt(Animation::EvCount& ev) {
  if (ev.timed.empty()) return;
  // Layers report their events in their own order; the frame's events happen in time order.
  std::sort(ev.timed.begin(), ev.timed.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  GameScript* gs = owner.script();
  auto create    = [&](const Animation::EvTimed& e) {
    const size_t cls = gs != nullptr ? gs->findSymbolIndex(e.item) : size_t(-1);
    if (cls == size_t(-1)) return;
    // The slot is filled only once the inventory holds the item; when addItem gives null, the slot
    // stays as it was.
    if (invent.addItem(cls, 1, owner) != nullptr) invent.putToSlot(*this, cls, e.slot[0]);
  };
  using Ev = skarda::MdsEventType;
  for (const auto& e : ev.timed) {
    switch (e.def) {
      case Ev::ITEM_CREATE:
        create(e);
        break;
      case Ev::ITEM_INSERT:
        invent.putCurrentToSlot(*this, e.slot[0]);
        break;
      case Ev::ITEM_REMOVE:
        invent.clearSlot(*this, "", false);
        break;
      case Ev::ITEM_DESTROY:
        invent.clearSlot(*this, "", true);
        break;
      case Ev::ITEM_PLACE:
        if (currentInteract != nullptr) Inventory::moveItem(*this, currentInteract->inventory(), *currentInteract);
        break;
      case Ev::ITEM_EXCHANGE:
        // If the first clearSlot returns false, the current item is put into the slot and cleared
        // from there instead. Either way the replacement is created afterwards.
        if (!invent.clearSlot(*this, e.slot[0], true)) {
          invent.putCurrentToSlot(*this, e.slot[0]);
          invent.clearSlot(*this, "", true);
        }
        create(e);
        break;
      case Ev::MUNITION_PLACE: {
        const Item* w = invent.activeWeapon();
        // A munition of 0 or less counts as none, and the slot is left alone.
        if (w != nullptr && w->handle().munition > 0) invent.putAmmunition(*this, size_t(w->handle().munition), e.slot[0]);
        break;
      }
      case Ev::MUNITION_REMOVE:
        invent.putAmmunition(*this, size_t(-1), "");
        break;
      case Ev::TORCH_DRAW:
        setTorch(true);
        break;
      case Ev::TORCH_INVENTORY:
        processDefInvTorch();
        break;
      case Ev::TORCH_DROP:
        dropTorch(false);
        break;
      default:
        break;
    }
  }
}
