/*
 * Remembers which characters are inside a volume and runs a callback when one enters. The caller
 * finds a hit with checkPos and passes it to onIntersect; tick later drops whoever has left, so
 * that a new entry is reported again. The world is told of each zone by reference, so moves and
 * destruction have to keep that registration in step with the object's address.
 */
#include "collisionzone.h"

#include "game/serialize.h"
#include "graphics/pfx/particlefx.h"
#include "utils/dbgpainter.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/2d/pen.h>
#include <Vantor/utility/log.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace {

using Vec3 = Vantor::Vec3;

// Written once per run: zones of this kind are tested as upright cylinders, not true capsules.
void noteCapsuleTest() {
  // exchange returns the old value, so just one caller sees false and logs, even if several
  // threads arrive together.
  static std::atomic_bool noted{false};
  if (!noted.exchange(true)) Vantor::Log::d("TODO: CollisionZone capsule collision");
}

}  // namespace

CollisionZone::CollisionZone() = default;

// Only the address of pfx is kept, so the effect must outlive the zone and whatever it is moved
// into.
CollisionZone::CollisionZone(World& owner, const Vec3& pos, const ParticleFx& pfx)
    : owner(&owner), time0(owner.tickCount()), ztype(T_Capsule), pos(pos), pfx(&pfx) {
  registerZone();
}

CollisionZone::CollisionZone(World& owner, const Vec3& pos, const Vec3& size)
    : owner(&owner), time0(owner.tickCount()), ztype(T_BBox), pos(pos), size(size) {
  registerZone();
}

CollisionZone::CollisionZone(CollisionZone&& other) noexcept
    : owner(std::exchange(other.owner, nullptr)),
      cb(std::move(other.cb)),
      time0(other.time0),
      ztype(other.ztype),
      pos(other.pos),
      size(other.size),
      pfx(other.pfx),
      intersect(std::move(other.intersect)) {
  if (owner != nullptr) {
    registerZone();
    // other.owner is already null, so its own destructor would no longer unregister it; it has to
    // be done here.
    owner->disableCollizionZone(other);
  }
}

CollisionZone& CollisionZone::operator=(CollisionZone&& other) noexcept {
  if (this == &other) return *this;
  // Both zones unregister while each still holds its old owner. After the swap other carries this
  // zone's former state and stays registered until it is destroyed.
  unregisterZone();
  other.unregisterZone();
  std::swap(owner, other.owner);
  std::swap(cb, other.cb);
  std::swap(time0, other.time0);
  std::swap(ztype, other.ztype);
  std::swap(pos, other.pos);
  std::swap(size, other.size);
  std::swap(pfx, other.pfx);
  std::swap(intersect, other.intersect);
  registerZone();
  other.registerZone();
  return *this;
}

CollisionZone::~CollisionZone() {
  unregisterZone();
}

void CollisionZone::registerZone() {
  if (owner != nullptr) owner->enableCollizionZone(*this);
}

void CollisionZone::unregisterZone() {
  if (owner != nullptr) owner->disableCollizionZone(*this);
}

void CollisionZone::setCallback(std::function<void(Npc&)> f) {
  cb = std::move(f);
}

bool CollisionZone::checkPos(const Npc& npc) const {
  return checkPos(npc.centerPosition(), npc.bBox());
}

bool CollisionZone::checkPos(const Vec3& at, const Vec3* bbox) const {
  Vec3 c = at, h;
  if (bbox != nullptr) {
    // The character's box is folded into the zone's: with half size 50 and a box of -20 to 20, a
    // centre 60 away is inside (60 < 70), while 70 is outside.
    c = at + (bbox[0] + bbox[1]) * 0.5f;
    h = (bbox[1] - bbox[0]) * 0.5f;
  }
  switch (ztype) {
    case T_BBox:
      return std::abs(c.x - pos.x) < size.x + h.x && std::abs(c.y - pos.y) < size.y + h.y &&
             std::abs(c.z - pos.z) < size.z + h.z;
    case T_Capsule: {
      noteCapsuleTest();
      const float a = size.x + h.x, b = size.y + h.y;
      const float dx = c.x - pos.x, dz = c.z - pos.z;
      return dx * dx + dz * dz < a * a && std::abs(c.y - pos.y) < std::abs(b);
    }
  }
  return false;
}

void CollisionZone::onIntersect(Npc& npc) {
  if (std::find(intersect.begin(), intersect.end(), &npc) != intersect.end()) return;
  // Recorded before the callback runs, so a nested report of the same character returns early.
  intersect.push_back(&npc);
  if (cb) cb(npc);
}

void CollisionZone::tick(uint64_t) {
  for (size_t i = 0; i < intersect.size();) {
    if (checkPos(*intersect[i])) {
      ++i;
      continue;
    }
    // The last entry fills the gap and i stays put, so that entry is tested next. Order is not
    // kept.
    intersect[i] = intersect.back();
    intersect.pop_back();
  }
  if (pfx != nullptr && owner != nullptr) {
    const float s = pfx->shpScale(owner->tickCount() - time0);
    size          = pfx->shpDim * s;
  }
}

// Only the characters are written; volume and callback must come from whoever rebuilds the zone.
void CollisionZone::save(Serialize& fout) const {
  fout.write(uint32_t(intersect.size()));
  for (auto* npc : intersect) fout.write(static_cast<const Npc*>(npc));
}

void CollisionZone::load(Serialize& fin) {
  uint32_t count = 0;
  fin.read(count);
  // Each entry is a u32 index: the count must fit the bytes left before anything is sized by it.
  fin.checkLeft(uint64_t(count) * sizeof(uint32_t));
  intersect.resize(count);
  for (auto& npc : intersect) fin.read(npc);
  // Entries read as null are dropped because tick dereferences each one. The callback is not run
  // for restored characters.
  for (size_t i = 0; i < intersect.size();) {
    if (intersect[i] != nullptr) {
      ++i;
      continue;
    }
    intersect[i] = intersect.back();
    intersect.pop_back();
  }
}

void CollisionZone::drawVobBox(DbgPainter& p) const {
  if (ztype != T_BBox) return;
  p.setPen(1, 1, 1);
  p.drawAabb(pos - size, pos + size);
}
