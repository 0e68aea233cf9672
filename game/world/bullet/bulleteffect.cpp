// The visual-effect form of Effect as far as projectiles and spell hits need it: it keeps its
// definition, key, origin and target, and a hit hands a collision effect to the world.
#include "graphics/effect.h"

#include "world/world.h"

Effect::Effect(const VisualFx& vfx, World& owner, const Vantor::Vec3& pos, SpellFxKey key) : root(&vfx), at(pos) {
  setKey(owner, key, 0);
}

void Effect::setKey(World&, SpellFxKey k, int32_t keyLvl) {
  if (k == SpellFxKey::Count) return;
  fxKey    = k;
  keyLevel = keyLvl;
}

void Effect::setSpellId(int32_t id, World&) { splId = id; }

void Effect::onCollide(World& owner, const VisualFx* vfx, const Vantor::Vec3& pos, Npc* victim, Npc* caster,
                       int32_t spellId) {
  if (vfx == nullptr) return;
  Effect e(*vfx, owner, pos, SpellFxKey::Collide);
  e.setOrigin(caster);
  e.setTarget(victim);
  e.setSpellId(spellId, owner);
  e.setActive(true);
  owner.runEffect(std::move(e));
}
