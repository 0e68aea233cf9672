#include "npc.h"

#include "game/gamescript.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>

#include <algorithm>

// The character's side of the script's speech, model, inventory and routine calls. These keep
// what was asked; the body, animation and inventory layers act on it once they land.

void Npc::setAiOutputBarrier(uint64_t ms, bool overlay) {
  const uint64_t until = owner.tickCount() + ms;
  aiOutputBarrier      = until;
  if (!overlay) outWaitTime = until;
  outputBarrierMs      = ms;
  outputBarrierOverlay = overlay;
  ++outputBarrierSets;
}

void Npc::startFaceAnim(std::string_view anim, float intensity, uint64_t duration) {
  faceAnims.push_back({std::string(anim), intensity, duration});
}

size_t Npc::itemCount(size_t cls) const {
  return invent.itemCount(cls);
}

Item* Npc::getItem(size_t cls) {
  return invent.findByClass(cls);
}

Item* Npc::addItem(size_t cls, size_t count) {
  if (count == 0) return nullptr;
  if (Item* it = getItem(cls)) {
    it->count += count;
    return it;
  }
  auto it   = std::make_unique<Item>(owner, cls, Item::T_Inventory);
  it->count = count;
  // The stack gets its script record at once, so the script can be handed it as ITEM.
  if (GameScript* gs = owner.script(); gs != nullptr && gs->isInstanceSymbol(cls)) {
    it->hitem = std::make_shared<skarda::IItem>();
    gs->initializeInstanceItem(it->hitem, cls);
    it->hitem->user_ptr = it.get();
  }
  return invent.addItem(std::move(it));
}

bool Npc::useItem(size_t cls, uint8_t /*slotHint*/, bool /*force*/) {
  if (getItem(cls) == nullptr) return false;
  usedItems.push_back(cls);
  return true;
}

void Npc::startEffect(Npc& to, const VisualFx& vfx) {
  effectStarts.push_back({&to, &vfx});
}
