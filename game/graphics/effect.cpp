#include "effect.h"

#include "graphics/mesh/pose.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <algorithm>

namespace {

Vantor::Vec3 translation(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

Vantor::Matrix4x4 placedAt(const Vantor::Vec3& p) {
  Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
  m.translate(p);
  return m;
}

// An origin node of "=" means the particles come off the bound mesh's surface.
bool emitsFromMesh(const VisualFx* root) { return root != nullptr && root->emTrjOriginNode == "="; }

}  // namespace

Vantor::Matrix4x4 Effect::zeroMatrix() {
  const float zero[16] = {};
  return Vantor::Matrix4x4(zero);
}

Effect::Effect(PfxEmitter&& p, std::string_view node)
    : pfx(std::move(p)), nodeSlot(node), pos(Vantor::Matrix4x4::mkIdentity()) {}

Effect::Effect(const VisualFx& v, World& world, const Vantor::Vec3& inPos, SpellFxKey k)
    : root(&v), nodeSlot(v.emTrjOriginNode), pos(placedAt(inPos)) {
  setKey(world, k, 0);
}

Effect::Effect(const VisualFx& v, World& world, const Npc& src, SpellFxKey k)
    : Effect(v, world, src.centerPosition(), k) {}

Effect::~Effect() {
  pfx.setPhysicsDisable();
  sfx.setLooping(false);
  // The members go in reverse order: the chain, the light, the global effect, the sound, the emitter.
}

uint64_t Effect::effectPrefferedTime() const {
  uint64_t ret = next != nullptr ? next->effectPrefferedTime() : 0;
  if (root != nullptr) ret = std::max(ret, root->effectPrefferedTime());
  ret = std::max(ret, pfx.effectPrefferedTime());
  ret = std::max(ret, gfx.effectPrefferedTime());
  return ret;
}

bool Effect::isAlive() const {
  for (const Effect* e = this; e != nullptr; e = e->next.get())
    if (e->pfx.isAlive()) return true;
  return false;
}

void Effect::setActive(bool e) {
  if (next != nullptr) next->setActive(e);
  active = e;
  pfx.setActive(e);
  sfx.setActive(e);
}

void Effect::setLooped(bool l) {
  if (looped == l) return;
  looped = l;
  if (next != nullptr) next->setLooped(l);
  pfx.setLooped(l);
}

void Effect::setTarget(const Npc* tg) {
  if (next != nullptr) next->setTarget(tg);
  target = tg;
  pfx.setTarget(tg);
  syncAttachesSingle(pos);
}

void Effect::setOrigin(Npc* npc) {
  if (next != nullptr) next->setOrigin(npc);
  origin = npc;
  syncAttachesSingle(pos);
  // Without a caster there is no world to re-arm with; the zone armed last already holds none.
  if (npc != nullptr) setupCollision(npc->world());
}

void Effect::setBullet(Bullet* b, World& world) {
  if (next != nullptr) next->setBullet(b, world);
  bullet = b;
  setupCollision(world);
}

void Effect::setSpellId(int32_t s, World& world) {
  if (next != nullptr) next->setSpellId(s, world);
  splId = s;
  setupCollision(world);
}

void Effect::setMesh(const MeshObjects::Mesh* mesh) {
  if (next != nullptr) next->setMesh(mesh);
  meshEmitter = mesh;
  if (emitsFromMesh(root)) pfx.setMesh(meshEmitter, pose);
}

void Effect::bindAttaches(const Pose& p, const Skeleton& to) {
  if (next != nullptr) next->bindAttaches(p, to);
  pose     = &p;
  skeleton = &to;
  boneId   = to.findNode(nodeSlot, size_t(-1));
  if (boneId == size_t(-1)) boneId = to.findRootNode();
  if (emitsFromMesh(root)) pfx.setMesh(meshEmitter, pose);
}

void Effect::setObjMatrix(const Vantor::Matrix4x4& mt) { syncAttaches(mt); }

void Effect::syncAttaches(const Vantor::Matrix4x4& mt) {
  if (next != nullptr) next->syncAttaches(mt);
  syncAttachesSingle(mt);
}

void Effect::tick(uint64_t dt) {
  if (next != nullptr) next->tick(dt);
  runTime += dt;
  if (root == nullptr) return;
  const Vantor::Vec3 vel = key != nullptr && key->emSelfRotVel ? *key->emSelfRotVel : root->emSelfRotVel;
  // A turning effect follows its bone or target every tick.
  if (vel.x != 0 || vel.y != 0 || vel.z != 0) syncAttachesSingle(pos);
}

void Effect::setPhysicsDisable() {
  noPhysics = true;
  pfx.setPhysicsDisable();
}

void Effect::syncAttachesSingle(const Vantor::Matrix4x4& inPos) {
  pos              = inPos;
  const float elev = root != nullptr ? root->emTrjTargetElev : 0;
  uint8_t trj      = 0;
  if (root != nullptr) trj = key != nullptr && key->emTrjMode ? *key->emTrjMode : root->emTrjMode;

  Vantor::Matrix4x4 m;
  if (root != nullptr && (trj & VisualFx::Target) != 0 && target != nullptr)
    m = placedAt(target->mapBone(nodeSlot));
  else if (pose != nullptr && boneId < pose->boneCount())
    m = pose->bone(boneId);
  else if (target != nullptr)
    m = target->transform();
  else
    m = inPos;
  m.set(3, 1, m.at(3, 1) + elev);

  pfx.setObjMatrix(m);
  const Vantor::Vec3 at = translation(m);
  light.setPosition(at);
  sfx.setPosition(at);
}
