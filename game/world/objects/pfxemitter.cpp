/*
 * Gives world objects and effects a handle on one emitter slot in a bucket of the particle system.
 * The constructors find the particle system and the effect, then allocate the slot; when either is
 * missing, or the effect has nothing to draw, the handle stays empty. The setters write into the
 * slot under the system's lock and pass most changes on to the chained emitter in next, which
 * takes the same lock again. The destructor gives the slot back.
 */
#include "pfxemitter.h"

#include "graphics/material.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "world/world.h"

#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace {
bool isPfxName(std::string_view n) {
  // Guards the substr below, whose start would wrap around for a shorter name. The extension is
  // matched in any letter case, so "fire.pfx" passes.
  if (n.size() < 4) return false;
  const std::string_view e = n.substr(n.size() - 4);
  return e[0] == '.' && std::toupper(uint8_t(e[1])) == 'P' && std::toupper(uint8_t(e[2])) == 'F' &&
         std::toupper(uint8_t(e[3])) == 'X';
}

// Null while the world has no view or the view has no particle group; callers then leave the
// emitter empty.
PfxObjects* particlesOf(World& w) {
  return w.view() != nullptr && w.view()->pfxGroup ? &*w.view()->pfxGroup : nullptr;
}

const ParticleFx* loadFx(std::string_view name) {
  Morrak* game = Morrak::inst();
  return game != nullptr ? game->loadParticleFx(name) : nullptr;
}

bool hasTexture(const ParticleFx& decl) {
  return decl.visMaterial.tex != nullptr;
}
}  // namespace

PfxEmitter::PfxEmitter(PfxObjects& owner, const ParticleFx* decl) {
  // An effect needs a texture or trails to be worth a slot.
  if (decl == nullptr || (!hasTexture(*decl) && !decl->hasTrails())) return;
  {
    // Finding the bucket and allocating the slot happen under one lock, so no other thread that
    // takes it can change the buckets in between. The lock ends before the mesh view is added.
    std::lock_guard guard(owner.sync);
    bucket = &owner.getBucket(*decl);
    id     = bucket->allocEmitter();
  }
  if (decl->shpType == ParticleFx::EmitterType::Mesh && decl->shpMeshRender && owner.view() != nullptr)
    shpMesh = owner.view()->addView(decl->shpMesh_S, 0, 0, 0);
}

PfxEmitter::PfxEmitter(World& world, const ParticleFx* decl) {
  // The assignment swaps, so the temporary leaves with this object's empty state and its
  // destructor frees nothing.
  if (PfxObjects* p = particlesOf(world)) *this = PfxEmitter(*p, decl);
}

PfxEmitter::PfxEmitter(World& world, std::string_view name) : PfxEmitter(world, loadFx(name)) {}

PfxEmitter::PfxEmitter(World& world, const skarda::VirtualObject& vob) {
  PfxObjects* p = particlesOf(world);
  if (p == nullptr || vob.visual == nullptr) return;
  if (isPfxName(vob.visual->name)) {
    const ParticleFx* decl = loadFx(vob.visual->name);
    // Trails alone draw nothing for an object's own visual.
    if (decl == nullptr || !hasTexture(*decl)) return;
    *this = PfxEmitter(*p, decl);
    return;
  }
  // A visual that is neither a particle effect nor a decal leaves the emitter empty.
  if (auto* decal = dynamic_cast<const skarda::VisualDecal*>(vob.visual.get())) {
    const Material mat(*decal);
    std::lock_guard guard(p->sync);
    bucket = &p->getBucket(mat, vob);
    id     = bucket->allocEmitter();
  }
}

PfxEmitter::PfxEmitter(PfxEmitter&& other) noexcept
    : bucket(other.bucket), id(other.id), zone(std::move(other.zone)), shpMesh(std::move(other.shpMesh)) {
  // Without this both handles would free the same slot when destroyed.
  other.bucket = nullptr;
  other.id     = size_t(-1);
}

// Swaps instead of freeing: the slot held before lives on in other and is freed when other is
// destroyed.
PfxEmitter& PfxEmitter::operator=(PfxEmitter&& other) noexcept {
  std::swap(bucket, other.bucket);
  std::swap(id, other.id);
  std::swap(zone, other.zone);
  std::swap(shpMesh, other.shpMesh);
  return *this;
}

PfxEmitter::~PfxEmitter() {
  if (bucket != nullptr) {
    std::lock_guard guard(bucket->parent.sync);
    bucket->freeEmitter(id);
  }
}

void PfxEmitter::setPosition(const Vantor::Vec3& pos) {
  if (bucket == nullptr) return;
  std::lock_guard guard(bucket->parent.sync);
  auto& v = bucket->get(id);
  v.pos   = pos;
  // The block has a position of its own, which must follow the emitter's. An emitter without a
  // block has only its slot to update.
  if (v.block != PfxBucket::none) bucket->getBlock(v).pos = pos;
  zone.setPosition(pos);
  if (v.next != nullptr) v.next->setPosition(pos);
}

void PfxEmitter::setDirection(const Vantor::Matrix4x4& m) {
  if (bucket == nullptr) return;
  std::lock_guard guard(bucket->parent.sync);
  auto& v = bucket->get(id);
  // Takes the three axes from m[0] to m[2]; setObjMatrix reads the translation from m[3].
  for (int i = 0; i < 3; ++i) v.direction[i] = Vantor::Vec3{m[i][0], m[i][1], m[i][2]};
  if (v.next != nullptr) v.next->setDirection(m);
}

void PfxEmitter::setObjMatrix(const Vantor::Matrix4x4& m) {
  if (bucket == nullptr) return;
  setPosition(Vantor::Vec3{m[3][0], m[3][1], m[3][2]});
  setDirection(m);
  shpMesh.setObjMatrix(m);
}

void PfxEmitter::setTarget(const Npc* npc) {
  if (bucket == nullptr) return;
  std::lock_guard guard(bucket->parent.sync);
  auto& v     = bucket->get(id);
  v.targetNpc = npc;
  if (v.next != nullptr) v.next->setTarget(npc);
}

void PfxEmitter::setActive(bool act) {
  if (bucket == nullptr) return;
  std::lock_guard guard(bucket->parent.sync);
  auto& v = bucket->get(id);
  // Only a real change of state does anything. Activating an active emitter again would otherwise
  // restart the wait before the chained emitter, and repeated calls would keep pushing it back.
  if (act && v.st != PfxBucket::S_Active) {
    v.st          = PfxBucket::S_Active;
    v.waitforNext = bucket->decl.ppsCreateEmDelay;
    if (v.next != nullptr) v.next->setActive(true);
  } else if (!act && v.st != PfxBucket::S_Inactive) {
    v.st = PfxBucket::S_Inactive;
    if (v.next != nullptr) v.next->setActive(false);
  }
}

bool PfxEmitter::isActive() const {
  if (bucket == nullptr) return false;
  std::lock_guard guard(bucket->parent.sync);
  return bucket->get(id).st == PfxBucket::S_Active;
}

void PfxEmitter::setLooped(bool loop) {
  if (bucket == nullptr) return;
  std::lock_guard guard(bucket->parent.sync);
  auto& v  = bucket->get(id);
  v.isLoop = loop;
  if (v.next != nullptr) v.next->setLooped(loop);
}

void PfxEmitter::setMesh(const MeshObjects::Mesh* mesh, const Pose* pose) {
  if (bucket == nullptr) return;
  std::lock_guard guard(bucket->parent.sync);
  auto& v = bucket->get(id);
  v.mesh  = mesh != nullptr ? mesh->toMeshEmitter() : nullptr;
  // The pose is kept as a plain pointer, so it must outlive its use by the slot or be replaced by
  // another setMesh call.
  v.pose  = pose;
  if (v.next != nullptr) v.next->setMesh(mesh, pose);
}

void PfxEmitter::setPhysicsEnable(World& world, std::function<void(Npc&)> cb) {
  if (bucket == nullptr) return;
  std::lock_guard guard(bucket->parent.sync);
  // The zone starts at the slot's current position; setPosition moves it along afterwards.
  // Enabling again replaces the old zone and its callback.
  zone = CollisionZone(world, bucket->get(id).pos, bucket->decl);
  zone.setCallback(std::move(cb));
}

void PfxEmitter::setPhysicsDisable() {
  zone = CollisionZone();
}

uint64_t PfxEmitter::effectPrefferedTime() const {
  return bucket != nullptr ? bucket->decl.effectPrefferedTime() : 0;
}

// Tells whether particles are still out, not whether new ones are emitted: an inactive emitter
// stays alive until its block's count reaches 0. Chained emitters are not asked.
bool PfxEmitter::isAlive() const {
  if (bucket == nullptr) return false;
  std::lock_guard guard(bucket->parent.sync);
  const auto& v = bucket->get(id);
  return v.block != PfxBucket::none && bucket->block[v.block].count > 0;
}
