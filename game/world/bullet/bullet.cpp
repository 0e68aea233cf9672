/*
 * Ties a flying item or spell to its physics body and its visuals. The body owns position and
 * direction; each change or movement callback ends in updateMatrix, which copies the body's matrix
 * to the mesh and the effect. A collision deals any damage, then hands the effect to the world to
 * play out.
 */
#include "bullet.h"

#include "game/gamescript.h"
#include "physics/dynamicworld.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/addon/item.h>

#include <algorithm>
#include <exception>
#include <utility>

Bullet::Bullet(World& owner, const Item& itm, const Vantor::Vec3& pos) : wrld(&owner) {
  DynamicWorld* physic = owner.physic();
  // A level without physics flies nothing: the bullet keeps its own body that no tick moves.
  obj = physic != nullptr ? physic->bulletObj(this) : &detached;

  if (itm.isSpellOrRune()) {
    obj->setSpellId(itm.spellId());
    material = spellMaterial;
    GameScript* script = owner.script();
    const VisualFx* fx = nullptr;
    if (script != nullptr) {
      try {
        fx = script->spellVfx(itm.spellId());
      } catch (const std::exception&) {
        // A spell the script's tables do not name flies without effect.
        fx = nullptr;
      }
    }
    if (fx != nullptr) setView(Effect(*fx, owner, pos, SpellFxKey::Cast));
  } else {
    const skarda::IItem& rec = itm.handle();
    // Clamped before narrowing to a byte: -1 becomes 0, where a plain cast would give 255.
    material                 = uint8_t(std::clamp(rec.material, 0, int32_t(spellMaterial)));
    view                     = owner.addView(rec.visual, rec.visual_skin, 0, 0);
  }
  obj->setPosition(pos);
  // Needed after the position is set, as the mesh assigned above has not received a matrix yet.
  updateMatrix();
}

Bullet::~Bullet() {
  vfx.setBullet(nullptr, *wrld);
  // The detached body is a member of the bullet, so only a body obtained from physics is handed
  // back.
  if (obj != &detached && wrld->physic() != nullptr) wrld->physic()->deleteObj(obj);
  obj = nullptr;
}

void Bullet::setPosition(const Vantor::Vec3& p) {
  obj->setPosition(p);
  updateMatrix();
}

void Bullet::setPosition(float x, float y, float z) { setPosition(Vantor::Vec3{x, y, z}); }

Vantor::Vec3 Bullet::position() const { return obj->position(); }

void Bullet::setDirection(const Vantor::Vec3& dir) {
  obj->setDirection(dir);
  updateMatrix();
}

Vantor::Vec3 Bullet::direction() const { return obj->direction(); }

void Bullet::setTargetRange(float t) { obj->setTargetRange(t); }

void Bullet::setView(MeshObjects::Mesh&& m) {
  view = std::move(m);
  updateMatrix();
}

void Bullet::setView(Effect&& e) {
  vfx = std::move(e);
  vfx.setActive(true);
  vfx.setLooped(true);
  // Comes after the move, so that the effect now held here is the one bound to this bullet.
  vfx.setBullet(this, *wrld);
  vfx.setPhysicsDisable();
  updateMatrix();
}

void Bullet::setOrigin(Npc* n) {
  ow = n;
  vfx.setOrigin(n);
}

void Bullet::setTarget(const Npc* n) { vfx.setTarget(n); }

bool Bullet::isSpell() const { return obj->isSpell(); }

int32_t Bullet::spellId() const { return obj->spellId(); }

// Materials past MAT_GLAS are reported as wood.
uint8_t Bullet::itemMaterial() const { return material > MAT_GLAS ? uint8_t(MAT_WOOD) : material; }

float Bullet::pathLength() const { return obj->pathLength(); }

void Bullet::updateMatrix() {
  if (obj == nullptr) return;
  const Vantor::Matrix4x4 m = obj->matrix();
  view.setObjMatrix(m);
  Vantor::Matrix4x4 fx = m;
  // The effect is turned a quarter circle about the Y axis relative to the mesh, which uses the
  // body's matrix unchanged.
  fx.rotateOY(90);
  vfx.setObjMatrix(fx);
}

void Bullet::releaseEffect() {
  // An arrow or bolt has no effect to play out.
  if (vfx.handle() == nullptr && vfx.emitter().isEmpty()) return;
  vfx.setLooped(false);
  vfx.setPhysicsDisable();
  wrld->runEffect(std::move(vfx));
  // A fresh effect replaces the moved-from one, since later calls still use vfx.
  vfx = Effect();
}

void Bullet::onStop() {
  flg = Flg(flg | Stopped);
  updateMatrix();
}

void Bullet::onMove() { updateMatrix(); }

void Bullet::onCollide(skarda::MaterialGroup group) {
  if (isFinished()) return;
  if (group != skarda::MaterialGroup::NONE && material <= MAT_GLAS) {
    Sound snd = wrld->addLandHitEffect(material, group, obj->matrix());
    snd.play();
  }
  // Has to run before releaseEffect, which gives away the effect whose handle is passed here.
  Effect::onCollide(*wrld, vfx.handle(), obj->position(), nullptr, ow, spellId());
  releaseEffect();
}

// Returns false when the hit is ignored: the character is the bullet's origin, or the bullet is
// finished. A friendly hit deals no damage but still uses up the effect and returns true.
bool Bullet::onCollide(Npc& npc) {
  if (&npc == ow || isFinished()) return false;
  if (ow != nullptr) {
    GameScript* script = wrld->script();
    if (script != nullptr && !script->isFriendlyFire(*ow, npc)) {
      if (isSpell())
        npc.takeDamage(*ow, this, vfx.handle(), spellId());
      else
        npc.takeDamage(*ow, this);
    }
  }
  vfx.setKey(*wrld, SpellFxKey::Collide, 0);
  releaseEffect();
  return true;
}

// Sets Stopped itself once a hit counts; an ignored hit leaves the bullet flying.
void Bullet::onEffectCollide(Npc& npc) {
  if (!onCollide(npc)) return;
  flg = Flg(flg | Stopped);
  updateMatrix();
}
