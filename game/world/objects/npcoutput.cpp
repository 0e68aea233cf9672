#include "npc.h"

#include "game/gamescript.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>

#include <algorithm>

// The character's side of the script's speech, model, inventory and routine calls. These keep
// what was asked; the body, animation and inventory layers act on it once they land.

void Npc::setAiOutputBarrier(uint64_t ms, bool overlay) {
  outputBarrierMs      = ms;
  outputBarrierOverlay = overlay;
  ++outputBarrierSets;
}

void Npc::setVisualBody(int32_t headTex, int32_t teethTex, int32_t bodyTex, int32_t bodyColor, std::string_view body,
                        std::string_view head) {
  visualBody = {headTex, teethTex, bodyTex, bodyColor, std::string(body), std::string(head)};
}

void Npc::addOverlay(const Skeleton* sk, uint64_t time) {
  overlays.push_back({sk, time});
}

void Npc::delOverlay(const Skeleton* sk) {
  std::erase_if(overlays, [sk](const Overlay& o) { return o.skeleton == sk; });
}

void Npc::startFaceAnim(std::string_view anim, float intensity, uint64_t duration) {
  faceAnims.push_back({std::string(anim), intensity, duration});
}

void Npc::addRoutine(gtime start, gtime end, uint32_t callback, std::string_view point) {
  routines.push_back({start, end, callback, std::string(point)});
}

size_t Npc::itemCount(size_t cls) const {
  for (auto& it : inventory)
    if (it->clsId == cls) return it->count;
  return 0;
}

Item* Npc::getItem(size_t cls) {
  for (auto& it : inventory)
    if (it->clsId == cls) return it.get();
  return nullptr;
}

Item* Npc::addItem(size_t cls, size_t count) {
  if (count == 0) return nullptr;
  if (Item* it = getItem(cls)) {
    it->count += count;
    return it;
  }
  auto it   = std::make_shared<Item>(owner, cls, Item::T_Inventory);
  it->count = count;
  // The stack gets its script record at once, so the script can be handed it as ITEM.
  if (GameScript* gs = owner.script(); gs != nullptr && gs->isInstanceSymbol(cls)) {
    it->hitem = std::make_shared<skarda::IItem>();
    gs->initializeInstanceItem(it->hitem, cls);
    it->hitem->user_ptr = it.get();
  }
  inventory.push_back(it);
  return it.get();
}

bool Npc::useItem(size_t cls, uint8_t /*slotHint*/, bool /*force*/) {
  if (getItem(cls) == nullptr) return false;
  usedItems.push_back(cls);
  return true;
}

void Npc::startEffect(Npc& to, const VisualFx& vfx) {
  effectStarts.push_back({&to, &vfx});
}
