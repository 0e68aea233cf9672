#include "mdlvisual.h"

#include "graphics/mesh/skeleton.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <array>
#include <limits>

void MdlVisual::startEffect(World& world, Effect&& e, int32_t id, bool noSlot) {
  const uint64_t t   = e.effectPrefferedTime();
  const uint64_t now = world.tickCount();
  // A preferred time beyond the clock's room runs for as long as the clock can tell.
  const uint64_t timeUntil =
      t == 0 ? 0 : (t > std::numeric_limits<uint64_t>::max() - now ? std::numeric_limits<uint64_t>::max() : now + t);
  // Without bones there is nothing to bind to: the effect dies with the caller's object.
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
    PfxSlot s;
    s.view      = std::move(e);
    s.timeUntil = timeUntil;
    s.id        = id;
    s.noSlot    = noSlot;
    effects.push_back(std::move(s));
    slot = &effects.back();
  }
  slot->view.bindAttaches(*skInst, *skeleton);
  syncAttaches();
}

void MdlVisual::stopEffect(const VisualFx& vfx) {
  for (size_t i = 0; i < effects.size(); ++i) {
    if (effects[i].view.is(vfx)) {
      removeSlot(i);
      syncAttaches();
      return;
    }
  }
}

void MdlVisual::stopEffect(int32_t id) {
  for (size_t i = 0; i < effects.size(); ++i) {
    if (effects[i].id == id) {
      removeSlot(i);
      syncAttaches();
      return;
    }
  }
}

void MdlVisual::removeSlot(size_t i) {
  // The last slot fills the gap: the order of slots means nothing, and no slot is copied.
  if (i + 1 != effects.size()) effects[i] = std::move(effects.back());
  effects.pop_back();
}

void MdlVisual::startFaceAnim(Npc& npc, std::string_view anim, float intensity, uint64_t duration) {
  constexpr uint64_t ownLength = std::numeric_limits<uint64_t>::max();
  if (duration != 0 && duration != ownLength) {
    const uint64_t now = npc.world().tickCount();
    duration           = duration > ownLength - 1 - now ? ownLength - 1 : now + duration;
  }
  head.view.startMMAnim(anim, intensity, duration);
}

void MdlVisual::startMMAnim(Npc& /*npc*/, std::string_view anim, std::string_view bone) {
  const std::array<MeshAttach*, 6> fixed = {&head, &sword, &shield, &bow, &ammunition, &stateItm};
  for (MeshAttach* a : fixed) {
    if (bone.empty() || bone == a->bone) a->view.startMMAnim(anim, 1.f, std::numeric_limits<uint64_t>::max());
  }
}
