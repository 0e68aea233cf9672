#include "mdlvisual.h"

#include "world/world.h"

void MdlVisual::startEffect(World& world, Effect&& e, int32_t id, bool noSlot) {
  const uint64_t t         = e.effectPrefferedTime();
  const uint64_t timeUntil = t != 0 ? world.tickCount() + t : 0;
  // Without a skeleton there is nothing to bind to, and the effect dies with the caller's copy.
  if (skeleton == nullptr) return;
  e.setMesh(&view);
  e.setBullet(nullptr, world);

  PfxSlot* slot = nullptr;
  for (auto& s : effects) {
    if (s.id == id && !s.noSlot) {
      slot = &s;
      break;
    }
  }
  if (slot != nullptr) {
    slot->view      = std::move(e);
    slot->timeUntil = timeUntil;
  } else {
    effects.push_back(PfxSlot{std::move(e), timeUntil, id, noSlot});
    slot = &effects.back();
  }
  slot->view.bindAttaches(*skInst, *skeleton);
  syncAttaches();
}

void MdlVisual::stopEffect(int32_t id) {
  for (size_t i = 0; i < effects.size(); ++i) {
    if (effects[i].id != id) continue;
    // The last slot takes the freed place.
    if (i + 1 != effects.size()) effects[i] = std::move(effects.back());
    effects.pop_back();
    syncAttaches();
    return;
  }
}
