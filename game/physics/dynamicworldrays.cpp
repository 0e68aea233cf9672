// The ray queries of the facade and the flight of projectiles, which is made of them.
#include "physics/dynamicworld.h"

#include "physics/bboxlist.h"
#include "physics/npcbody.h"
#include "physics/npcbodylist.h"
#include "physics/physicvbo.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Vec3 = Vantor::Vec3;

constexpr float inf = std::numeric_limits<float>::infinity();

const PhysicVbo* meshOf(const btCollisionObject* obj) {
  auto* shape = dynamic_cast<const btTriangleMeshShape*>(obj->getCollisionShape());
  if (shape == nullptr) return nullptr;
  return dynamic_cast<const PhysicVbo*>(shape->getMeshInterface());
}

}  // namespace

// The closest landscape or object hit, with what the game wants to know of it.
struct DynamicWorld::LandCallback : btCollisionWorld::ClosestRayResultCallback {
  LandCallback(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {
    // Triangles met from behind are skipped, so a ray that starts beneath a surface leaves through
    // it unhindered.
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  }

  bool needsCollision(btBroadphaseProxy* proxy0) const override {
    auto* obj = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const int cat = obj->getUserIndex();
    if (cat != C_Landscape && cat != C_Object) return false;
    return ClosestRayResultCallback::needsCollision(proxy0);
  }

  // Details are copied only from a hit at least as near as the last one kept; the base call then
  // lowers m_closestHitFraction to it, so these fields and the base's point and normal describe
  // the same hit.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    if (r.m_hitFraction <= m_closestHitFraction) {
      const btCollisionObject* obj = r.m_collisionObject;
      const PhysicVbo* vbo         = meshOf(obj);
      const size_t part = r.m_localShapeInfo != nullptr ? size_t(r.m_localShapeInfo->m_shapePart) : size_t(-1);
      mat      = vbo != nullptr ? vbo->materialId(part) : skarda::MaterialGroup::UNDEFINED;
      sector   = vbo != nullptr ? vbo->sectorName(part) : nullptr;
      category = obj->getUserIndex();
      vob      = category == C_Object ? static_cast<Interactive*>(obj->getUserPointer()) : nullptr;
    }
    return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
  }

  // A hit overwrites this, so NONE after a hit is the material of the mesh itself; moveBullet lets
  // a projectile fly on through it.
  skarda::MaterialGroup mat = skarda::MaterialGroup::NONE;
  const char* sector        = nullptr;
  int category              = 0;
  Interactive* vob          = nullptr;
};

// Counts every hit and keeps the fractions of the first sixteen, without allocating.
struct DynamicWorld::AllHitsCallback : btCollisionWorld::RayResultCallback {
  static constexpr size_t maxKept = 16;

  explicit AllHitsCallback(bool water, bool land) : water(water), land(land) {}

  bool needsCollision(btBroadphaseProxy* proxy0) const override {
    auto* obj     = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const int cat = obj->getUserIndex();
    const bool ok = (water && cat == C_Water) || (land && (cat == C_Landscape || cat == C_Object));
    if (!ok) return false;
    return RayResultCallback::needsCollision(proxy0);
  }

  // Hits need not arrive in order of distance, and count may pass maxKept, so a reader has to
  // check count before walking frac.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
    m_collisionObject = r.m_collisionObject;
    if (count < maxKept) frac[count] = r.m_hitFraction;
    ++count;
    // Every hit is wanted, so the ray is never shortened.
    return m_closestHitFraction;
  }

  bool water = false;
  bool land  = false;
  size_t count = 0;
  float frac[maxKept] = {};
};

DynamicWorld::RayLandResult DynamicWorld::ray(const Vec3& from, const Vec3& to) const {
  LandCallback cb(CollisionWorld::toMeters(from), CollisionWorld::toMeters(to));
  world->rayCast(from, to, cb);

  RayLandResult r;
  if (!cb.hasHit()) {
    r.v           = {to.x, -inf, to.z};
    r.n           = {};
    r.mat         = skarda::MaterialGroup::UNDEFINED;
    r.hasCol      = false;
    r.hitFraction = 1;
    return r;
  }
  r.v = CollisionWorld::toCentimeters(cb.m_hitPointWorld);
  if (cb.category == C_Landscape) r.n = {cb.m_hitNormalWorld.x(), cb.m_hitNormalWorld.y(), cb.m_hitNormalWorld.z()};
  r.mat         = cb.mat;
  r.sector      = cb.sector;
  r.vob         = cb.vob;
  r.hasCol      = true;
  r.hitFraction = cb.m_closestHitFraction;
  return r;
}

// Looks straight down: from y 500 with maxDy 200 the ray ends at y 300, and a maxDy of 0 means the
// whole worldHeight. The boxes are brought up to date here because ray() does not do it.
DynamicWorld::RayLandResult DynamicWorld::landRay(const Vec3& from, float maxDy) const {
  if (maxDy == 0) maxDy = worldHeight;
  world->updateAabbs();
  return ray(from, Vec3{from.x, from.y - maxDy, from.z});
}

DynamicWorld::RayQueryResult DynamicWorld::rayNpc(const Vec3& from, const Vec3& to, const Npc* except) const {
  RayQueryResult r;
  static_cast<RayLandResult&>(r) = ray(from, to);
  // The character test ends at the land hit, so nobody behind a wall is found. A character hit
  // sets only hasCol and npcHit; the remaining fields stay those of the land ray.
  const Vec3 end                 = r.hasCol ? r.v : to;
  if (NpcBody* n = npcList->rayTest(from, end, 1.f, except)) {
    r.hasCol = true;
    r.npcHit = static_cast<Npc*>(n->getUserPointer());
  }
  return r;
}

DynamicWorld::RayWaterResult DynamicWorld::waterRay(const Vec3& from, float stepHeight) const {
  world->updateAabbs();
  const auto r = implWaterRay(from, Vec3{from.x, from.y + worldHeight, from.z}, stepHeight);
  return RayWaterResult{r.v.y, r.hasCol};
}

DynamicWorld::RayLandResult DynamicWorld::implWaterRay(const Vec3& from, const Vec3& to, float stepHeight) const {
  RayLandResult ret;
  ret.v.y    = -inf;
  ret.hasCol = false;
  if (waterBody == nullptr) return ret;

  // Starting stepHeight lower also finds a surface slightly beneath the point: from y 100 with
  // stepHeight 40 the cast begins at 60 and meets water at 80.
  const Vec3 start{from.x, from.y - stepHeight, from.z};
  const btVector3 a = CollisionWorld::toMeters(start), b = CollisionWorld::toMeters(to);
  if (a == b) return ret;
  btCollisionWorld::ClosestRayResultCallback cb(a, b);
  cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  btTransform ta, tb;
  ta.setIdentity();
  tb.setIdentity();
  ta.setOrigin(a);
  tb.setOrigin(b);
  btCollisionWorld::rayTestSingle(ta, tb, waterBody.get(), waterBody->getCollisionShape(),
                                  waterBody->getWorldTransform(), cb);
  if (!cb.hasHit()) return ret;

  const float wy  = cb.m_hitPointWorld.y() * 100.f;
  // With the water below the point, max ends the ray at the point's own height instead of turning
  // it downward. From y 0, a roof at 300 under water at 500 makes the query answer that there is
  // no water.
  const auto land = ray(from, Vec3{to.x, std::max(from.y, wy), to.z});
  // Landscape between the point and the surface: a bridge or a cave roof, not water to stand in.
  if (land.hasCol && wy > land.v.y) return ret;
  ret.v.y    = wy;
  ret.hasCol = true;
  return ret;
}

// Counts the water surfaces between two points. Only count is read, so crossings beyond the
// sixteen kept fractions still add up.
DynamicWorld::RayCamResult DynamicWorld::cameraRay(const Vec3& from, const Vec3& to) const {
  RayCamResult ret;
  if (waterBody == nullptr) return ret;
  const btVector3 a = CollisionWorld::toMeters(from), b = CollisionWorld::toMeters(to);
  if (a == b) return ret;
  AllHitsCallback cb(true, false);
  cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  btTransform ta, tb;
  ta.setIdentity();
  tb.setIdentity();
  ta.setOrigin(a);
  tb.setOrigin(b);
  btCollisionWorld::rayTestSingle(ta, tb, waterBody.get(), waterBody->getCollisionShape(),
                                  waterBody->getWorldTransform(), cb);
  ret.waterCol = int(cb.count);
  return ret;
}

// Runs from 0, nothing in the way, to 1, fully blocked. No back-face filter is set here, so a wall
// can report both the side where the ray enters and the one where it leaves.
float DynamicWorld::soundOclusion(const Vec3& from, const Vec3& to) const {
  AllHitsCallback cb(true, true);
  world->rayCast(from, to, cb);
  if (cb.count < 2) return 0;
  // Has to come before the sort: past maxKept, count is larger than the filled part of frac.
  if (cb.count >= AllHitsCallback::maxKept) return 1;

  std::sort(cb.frac, cb.frac + cb.count);
  const float len = CollisionWorld::toMeters((to - from).length());
  float tr        = 1;
  // Each pair of sorted hits is taken as one wall, its thickness in metres.
  for (size_t i = 1; i < cb.count; i += 2) tr *= std::exp(-(cb.frac[i] - cb.frac[i - 1]) * len / 3.5f);
  // A 10 m ray with hits at 0.4 and 0.75 crosses 3.5 m, so tr is exp(-1), about 0.37, and the
  // result 0.63. Further walls multiply into tr, and the last hit of an odd count is left out.
  return std::clamp(1.f - tr, 0.f, 1.f);
}

// Clips the ray against the three pairs of box planes: entry is the last near plane passed, exit
// the first far one. Both are multiples of dir, so they are distances only for a unit dir. From x
// 0 along x towards a box at 10 to 20, with padd 2, the result is 8; a miss gives tMax.
float DynamicWorld::rayBox(const Vec3& orig, const Vec3& dir, float tMax, const Vec3& boxMin, const Vec3& boxMax,
                           float padd) {
  const float o[3] = {orig.x, orig.y, orig.z}, d[3] = {dir.x, dir.y, dir.z};
  const float lo[3] = {boxMin.x, boxMin.y, boxMin.z}, hi[3] = {boxMax.x, boxMax.y, boxMax.z};
  float entry = 0, exit = inf;
  for (int i = 0; i < 3; ++i) {
    // A zero component of d divides to infinities: with the start between the planes they bound
    // nothing, with it outside they force a miss.
    const float t1 = (lo[i] - o[i]) / d[i];
    const float t2 = (hi[i] - o[i]) / d[i];
    entry          = std::max(entry, std::min(t1, t2));
    exit           = std::min(exit, std::max(t1, t2));
  }
  if (entry > std::min(exit, tMax)) return tMax;
  return std::max(0.f, entry - padd);
}

float DynamicWorld::rayBox(const Vec3& orig, const Vec3& dir, float tMax, const Vantor::Matrix4x4& obj,
                           const Vec3& boxMin, const Vec3& boxMax, float padd) {
  Vantor::Matrix4x4 inv = obj;
  inv.inverse();
  Vec3 o = orig;
  inv.project(o);
  float dx = dir.x, dy = dir.y, dz = dir.z, dw = 0;
  // The weight dw of 0 keeps the translation out of a direction. d is not made unit length again,
  // so t means the same in both spaces and tMax and padd pass on unchanged.
  inv.project(dx, dy, dz, dw);
  const Vec3 d{dx, dy, dz};
  const float t = rayBox(o, d, tMax, boxMin, boxMax, padd);
  if (t == tMax) return tMax;
  float wx = d.x * t, wy = d.y * t, wz = d.z * t, ww = 0;
  obj.project(wx, wy, wz, ww);
  return Vec3{wx, wy, wz}.length();
}

// Advances one projectile by dt. Boxes, then land and objects, then characters are asked about the
// same segment; a land hit returns before the characters are looked at. In each branch onStop is
// the last thing done with b.
void DynamicWorld::moveBullet(BulletBody& b, const Vec3& dir, uint64_t dt) {
  const float fdt  = float(dt);
  const float g    = b.isSpell() ? 0.f : gravity * fdt * fdt;
  const Vec3 from  = b.pos;
  const Vec3 to    = b.pos + dir * fdt - Vec3{0, g, 0};
  const btVector3 a = CollisionWorld::toMeters(from), e = CollisionWorld::toMeters(to);

  // A box is told of the hit but does not hold the projectile up.
  if (BBoxBody* box = bboxList->rayTest(a, e)) {
    if (box->callback() != nullptr) box->callback()->onCollide(b);
  }

  LandCallback cb(a, e);
  world->rayCast(from, to, cb);
  if (cb.hasHit() && cb.mat != skarda::MaterialGroup::NONE) {
    const skarda::MaterialGroup group = cb.mat;
    if (b.isSpell()) {
      if (b.cb != nullptr) {
        b.cb->onCollide(group);
        b.cb->onStop();
      }
      return;
    }
    const float f = cb.m_closestHitFraction;
    const Vec3 hit = from + (to - from) * f;
    if (group == skarda::MaterialGroup::METAL || group == skarda::MaterialGroup::STONE) {
      b.lastPos = b.pos;
      b.pos     = hit;
      // Besides leaving out tiny bounces, this keeps the division by b.dirL away from 0, since f
      // is at most 1.
      if (f * b.dirL > 0.1f) {
        b.hitCnt += 1;
        b.totalL += f * b.dirL;
        const btVector3 hn = cb.m_hitNormalWorld.normalized();
        const Vec3 n{hn.x(), hn.y(), hn.z()};
        const Vec3 u = b.dir / b.dirL;
        // Mirrors the direction at the surface and halves the speed: dir (3, -4, 0) on a floor
        // with normal (0, 1, 0) becomes (1.5, 2, 0), so dirL falls from 5 to 2.5.
        b.dir        = (u - n * (2.f * Vec3::dotProduct(u, n))) * (b.dirL * 0.5f);
        b.dirL       = b.dir.length();
        if (b.cb != nullptr) b.cb->onCollide(group);
      }
      if (b.hitCnt > 3 || b.totalL > 10000.f) {
        if (b.cb != nullptr) b.cb->onStop();
      }
    } else {
      b.hitCnt += 1;
      b.lastPos = b.pos;
      b.pos     = hit;
      b.totalL += (to - from).length() * f;
      if (b.cb != nullptr) {
        b.cb->onCollide(group);
        b.cb->onStop();
      }
    }
    return;
  }

  bool stop = false;
  // No character is excepted here; where there is a callback and a character, the callback's
  // answer decides whether the projectile stops, so it can let one pass.
  if (NpcBody* n = npcList->rayTest(from, to, b.tgRange, nullptr)) {
    stop = true;
    auto* npc = static_cast<Npc*>(n->getUserPointer());
    if (b.cb != nullptr && npc != nullptr) stop = b.cb->onCollide(*npc);
  }
  // The drop already contained in to matches this change: dir.y * fdt - gravity * fdt * fdt is the
  // new dir.y times fdt.
  if (!b.isSpell()) b.dir.y -= gravity * fdt;
  b.lastPos = b.pos;
  b.pos     = to;
  b.totalL += b.dirL * fdt;
  b.dirL = b.dir.length();
  if (stop) {
    if (b.cb != nullptr) b.cb->onStop();
  } else if (b.hitCnt > 3 || b.totalL > 10000.f) {
    if (b.cb != nullptr) b.cb->onStop();
  }
}
