/*
 * Moves one character's capsule and owns it; an item without a body answers with neutral values.
 * Trial placement shifts the capsule alone, without telling the lists. tryMove and setPosition
 * tell them once the place is settled, while testMove puts position and transform back.
 * implTryMove does the stepping for both kinds of move, and its result code decides what follows.
 */
#include "physics/dynamicworld.h"

#include "physics/bulletslist.h"
#include "physics/npcbody.h"
#include "physics/npcbodylist.h"
#include "utils/dbgpainter.h"

#include <Vantor/2d/pen.h>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

using Vec3 = Vantor::Vec3;

bool isFinite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// position() returns a reference, so the answer of an empty item needs an object that outlives the
// call.
const Vec3 zero;

}  // namespace

DynamicWorld::NpcItem::NpcItem(NpcItem&& other) noexcept
    : owner(std::exchange(other.owner, nullptr)), obj(std::exchange(other.obj, nullptr)) {}

DynamicWorld::NpcItem& DynamicWorld::NpcItem::operator=(NpcItem&& other) noexcept {
  if (this != &other) {
    // The body held so far goes first, or its pointer would be lost.
    release();
    owner = std::exchange(other.owner, nullptr);
    obj   = std::exchange(other.obj, nullptr);
  }
  return *this;
}

DynamicWorld::NpcItem::~NpcItem() {
  release();
}

void DynamicWorld::NpcItem::release() {
  if (obj == nullptr) return;
  owner->world->touchAabbs();
  // The list keeps plain pointers, so the body leaves it before it is freed.
  owner->npcList->remove(obj);
  delete obj;
  obj = nullptr;
}

void DynamicWorld::NpcItem::place(const Vec3& pos) {
  obj->setPosition(pos);
}

void DynamicWorld::NpcItem::setPosition(const Vec3& pos) {
  if (obj == nullptr) return;
  place(pos);
  owner->npcList->onMove(*obj);
}

const Vec3& DynamicWorld::NpcItem::position() const {
  return obj != nullptr ? obj->pos : zero;
}

void DynamicWorld::NpcItem::setRotation(float degrees) {
  if (obj == nullptr) return;
  // The product with pi is rounded to float before the division: headings must come out the same
  // as the ones stored in saves and compared by the movement code.
  const float deg = float(double(degrees) * std::numbers::pi);
  // A heading of 90 degrees comes out as about 0.
  obj->angle      = deg / 180.f - 1.5707964f;
}

void DynamicWorld::NpcItem::setEnable(bool e) {
  if (obj == nullptr || obj->enable == e) return;
  obj->enable = e;
  owner->world->touchAabbs();
}

void DynamicWorld::NpcItem::setUserPointer(void* p) {
  if (obj != nullptr) obj->setUserPointer(p);
}

Vec3 DynamicWorld::NpcItem::center() const {
  if (obj == nullptr) return {};
  return CollisionWorld::toCentimeters(obj->getWorldTransform().getOrigin());
}

float DynamicWorld::NpcItem::centerY() const {
  return center().y;
}

Vec3 DynamicWorld::NpcItem::centerAsym() const {
  if (obj == nullptr) return {};
  return obj->rotatedCenter();
}

float DynamicWorld::NpcItem::groundOffset() const {
  if (obj == nullptr) return 0;
  return obj->groundOffset();
}

bool DynamicWorld::NpcItem::hasCollision() const {
  if (obj == nullptr) return false;
  CollisionTest out;
  return owner->npcList->hasCollision(*obj, out);
}

DynamicWorld::MoveCode DynamicWorld::NpcItem::implTryMove(const Vec3& to, const Vec3& from, CollisionTest& out) {
  if (!isFinite(to) || !isFinite(from)) return MC_Fail;
  const Vec3 d = to - from;

  uint64_t count = 1;
  const double dxz2 = double(d.x) * d.x + double(d.z) * d.z;
  if (!(dxz2 <= double(obj->stepSz) * obj->stepSz && d.y <= obj->h * 0.5f)) {
    // A capsule without extent has no step size: it keeps its place, as if nothing were in the way.
    if (obj->stepSz <= 0 || obj->h <= 0) return MC_OK;
    // With a step size of 30, a way of 100 along x needs ceil(3.33) = 4 steps of 25 each.
    const double nxz = std::ceil(std::sqrt(dxz2) / obj->stepSz);
    const double ny  = std::ceil(std::abs(double(d.y)) / (obj->h * 0.5));
    const double n   = std::max(nxz, ny);
    // Written as a negation so that NaN fails just as too many steps do.
    if (!(n <= double(maxMoveSteps))) return MC_Fail;
    if (n <= 0) return MC_OK;
    count = uint64_t(n);
  }

  float skipNpc  = 0;
  bool skipLand  = false;
  bool retried   = false;
  const float fn = float(count);
  for (uint64_t i = 1; i <= count; ++i) {
    place(from + d * (float(i) / fn));
    if (!owner->npcList->hasCollision(*obj, out)) continue;
    // An overlap from the start is tolerated up to its own depth, and land contact only if it was
    // there already.
    if (out.npcCol <= skipNpc && (!out.landCol || skipLand)) continue;

    if (i > 1) {
      // Step i - 1 was accepted, so the capsule goes back there.
      out.partial = from + d * (float(i - 1) / fn);
      place(out.partial);
      return MC_Partial;
    }
    place(from);
    if (retried) return MC_Fail;
    // Already touching something at the start: the move may go on as long as it gets no deeper.
    CollisionTest start;
    if (!owner->npcList->hasCollision(*obj, start)) return MC_Fail;
    skipNpc  = start.npcCol;
    skipLand = start.landCol;
    retried  = true;
    // The loop's increment makes this 1: the whole way is tried again with the allowances, and
    // retried permits that once.
    i        = 0;
  }
  // Sets the exact target, free of the rounding in the interpolated steps.
  place(to);
  return MC_OK;
}

DynamicWorld::MoveCode DynamicWorld::NpcItem::tryMove(const Vec3& to, CollisionTest& out) {
  if (obj == nullptr || !isFinite(to)) return MC_Fail;
  const Vec3 from = obj->pos;
  // Under 2 on each axis the capsule stays put and the lists hear nothing.
  if (std::abs(to.x - from.x) < 2.f && std::abs(to.y - from.y) < 2.f && std::abs(to.z - from.z) < 2.f)
    return MC_Skip;

  const MoveCode code = implTryMove(to, from, out);
  switch (code) {
    case MC_OK: {
      owner->npcList->onMove(*obj);
      auto* npc = static_cast<Npc*>(obj->getUserPointer());
      // moveBullet tests characters only when the projectile itself flies, so the character just
      // moved is tested here against the stretch ahead of each projectile, taken as long as its
      // last step.
      for (auto& b : owner->bulletList->bodies()) {
        if (b.cb == nullptr || npc == nullptr) continue;
        const Vec3 step  = b.pos - b.lastPos;
        const float len  = step.length();
        float proj       = 0;
        if (NpcBodyList::rayTest(*obj, b.pos, Vec3::normalize(step), len, b.tgRange, proj)) {
          if (b.cb->onCollide(*npc)) b.cb->onStop();
        }
      }
      break;
    }
    case MC_Partial:
      setPosition(out.partial);
      break;
    case MC_Fail:
    case MC_Skip:
      break;
  }
  return code;
}

bool DynamicWorld::NpcItem::testMove(const Vec3& to, CollisionTest& out) {
  if (obj == nullptr) return false;
  // A copy: the test places the capsule along the way, which would move a start held by reference.
  const Vec3 from = obj->pos;
  return testMove(to, from, out);
}

bool DynamicWorld::NpcItem::testMove(const Vec3& to, const Vec3& from, CollisionTest& out) {
  if (obj == nullptr) return false;
  const Vec3 was          = obj->pos;
  const btTransform wasTr = obj->getWorldTransform();
  const MoveCode code     = implTryMove(to, from, out);
  // The lists were not told of the trial places, so restoring position and transform undoes the
  // move. A partial way counts as failure, though out keeps what was met.
  obj->pos                = was;
  obj->setWorldTransform(wasTr);
  return code == MC_OK;
}

void DynamicWorld::NpcItem::debugDraw(DbgPainter& p) const {
  if (obj == nullptr) return;
  btVector3 a, b;
  // This is the box of the capsule shape, not the bboxSize that the test between characters uses.
  obj->getCollisionShape()->getAabb(obj->getWorldTransform(), a, b);
  p.setPen(1, 1, 1);
  p.drawAabb(CollisionWorld::toCentimeters(a), CollisionWorld::toCentimeters(b));
}
