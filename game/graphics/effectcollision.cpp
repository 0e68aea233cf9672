// An effect's collision zone and what an effect's collision spawns.
#include "effect.h"

#include "morrak.h"
#include "world/bullet/bullet.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <memory>

void Effect::setupCollision(World& world) {
  if (root == nullptr) {
    pfx.setPhysicsDisable();
    return;
  }
  const bool check = key != nullptr ? key->emCheckCollision : root->emCheckCollision;
  const bool reacts = root->emFXCollDyn != nullptr || root->emFXCollDynPerc != nullptr;
  // An existing zone stays as it is.
  if (noPhysics || pfx.isEmpty() || (!check && !reacts)) return;

  // The values as they are now; every change of caster, bullet or spell id arms the zone again.
  const VisualFx* vfx = root;
  Npc* caster         = origin;
  Bullet* blt         = bullet;
  const int32_t spell = splId;
  pfx.setPhysicsEnable(world, [vfx, caster, blt, spell](Npc& npc) {
    if (blt != nullptr) {
      blt->onEffectCollide(npc);
      return;
    }
    if (&npc == caster) return;
    npc.takeDamage(caster != nullptr ? *caster : npc, nullptr, vfx, spell);
  });
}

void Effect::onCollide(World& world, const VisualFx* root, const Vantor::Vec3& pos, Npc* npc, Npc* other,
                       int32_t splId) {
  if (root == nullptr) return;
  const VisualFx* vfx  = npc != nullptr ? root->emFXCollDyn : root->emFXCollStat;
  const Morrak* game   = Morrak::inst();
  const bool second    = game != nullptr && game->version().game == 2;
  const VisualFx* sender = second ? root->emFXCollDynPerc : vfx;
  if (sender != nullptr && sender->sendAssessMagic && npc != nullptr)
    npc->perceptionProcess(other != nullptr ? *other : *npc, npc, 0, PERC_ASSESSMAGIC);

  if (vfx != nullptr) {
    Effect e(*vfx, world, pos, SpellFxKey::Collide);
    e.setSpellId(splId, world);
    e.setOrigin(other);
    e.setActive(true);
    if (npc != nullptr)
      npc->runEffect(std::move(e));
    else
      world.runEffect(std::move(e));
  }
  if (npc == nullptr || root->emFXCollDynPerc == nullptr) return;
  Effect e(*root->emFXCollDynPerc, world, pos, SpellFxKey::Collide);
  e.setActive(true);
  npc->runEffect(std::move(e));
}
