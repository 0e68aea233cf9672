/*
 * Finds the characters that a body or a ray touches. New and moved bodies wait in an unsorted
 * list; tickAabbs passes those that stood still into a list sorted by x and writes each one's
 * index there back into the body. Collision queries cut a window from the sorted list first and
 * scan the other whole, while ray queries go through both. The index, the stored x and the tick
 * stamp have to agree, so a lasting change of position must be reported through onMove.
 */
#include "npcbodylist.h"

#include "physics/humshape.h"
#include "physics/npcbody.h"

#include <algorithm>
#include <cmath>

namespace {

using Vec3 = Vantor::Vec3;

float clampedExtent(float lo, float hi) {
  // A box whose min lies above its max (a broken skeleton) gets no extent on that axis: the
  // library takes no negative radius.
  return hi > lo ? hi - lo : 0.f;
}

// First index whose x is not below v, and first whose x is above v. The resting list is sorted at
// every tick and nearly sorted in between, so a plain halving search finds the window.
size_t lowerX(const std::vector<DynamicWorld::NpcBodyList::Record>& v, float x) {
  size_t lo = 0, hi = v.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (v[mid].x < x)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

size_t upperX(const std::vector<DynamicWorld::NpcBodyList::Record>& v, float x) {
  size_t lo = 0, hi = v.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (v[mid].x <= x)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The first positive root of t² + b t + c = 0 (smaller first), or false.
bool firstPositiveRoot(float b, float c, float& t) {
  const float disc = b * b - 4.f * c;
  if (disc < 0) return false;
  const float sq = std::sqrt(disc);
  const float t0 = (-b - sq) * 0.5f, t1 = (sq - b) * 0.5f;
  // A start inside the sphere makes c negative; t0 is then negative too, and the far root t1, the
  // way out, is returned.
  if (t0 > 0) {
    t = t0;
    return true;
  }
  if (t1 > 0) {
    t = t1;
    return true;
  }
  return false;
}

}  // namespace

DynamicWorld::NpcBodyList::NpcBodyList(DynamicWorld& wrld) : wrld(wrld) {
  body.reserve(1024);
  frozen.reserve(1024);
}

DynamicWorld::NpcBodyList::~NpcBodyList() = default;

DynamicWorld::NpcBody* DynamicWorld::NpcBodyList::create(const Vec3& min, const Vec3& max) {
  const float dx = clampedExtent(min.x, max.x);
  const float dy = clampedExtent(min.y, max.y);
  const float dz = clampedExtent(min.z, max.z);
  // The capsule covers half the box's height: a box of 60 by 180 by 60 gives r = min(60, 60, 90) /
  // 2 = 30 and a cylinder of 90 - 60 = 30, in all 90.
  const float r  = 0.5f * std::min({dx, dz, dy * 0.5f});
  const float c  = std::max(0.f, dy * 0.5f - 2.f * r);

  auto* obj     = new NpcBody(new HumShape(CollisionWorld::toMeters(r), CollisionWorld::toMeters(c)));
  obj->h        = dy;
  obj->gPadd    = dy * 0.5f;
  obj->enable   = true;
  obj->bboxCen  = (min + max) * 0.5f;
  obj->bboxSize = Vec3{dx, dy, dz} * 0.5f;
  obj->stepSz   = std::min({r, std::abs(max.x), std::abs(min.x), std::abs(max.z), std::abs(min.z)});
  obj->maxRXZ   = std::max({0.f, std::abs(min.x), std::abs(max.x), std::abs(min.z), std::abs(max.z)});
  obj->maxRY    = std::max({0.f, std::abs(min.y), std::abs(max.y)});
  obj->maxR     = std::max(obj->maxRXZ, obj->maxRY);
  obj->frozen   = NpcBody::none;
  obj->lastMove = 0;
  obj->angle    = 0;
  btTransform tr;
  tr.setIdentity();
  obj->setWorldTransform(tr);

  // These maxima only grow. hasCollision sizes its window by maxRXZ, so it must not fall below the
  // radius of a body in the list.
  maxRXZ = std::max(maxRXZ, obj->maxRXZ);
  maxRY  = std::max(maxRY, obj->maxRY);
  body.push_back({obj, 0});
  return obj;
}

void DynamicWorld::NpcBodyList::remove(NpcBody* b) {
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i].body != b) continue;
    body[i] = body.back();
    body.pop_back();
    return;
  }
  if (b->frozen < frozen.size() && frozen[b->frozen].body == b) {
    frozen.erase(frozen.begin() + ptrdiff_t(b->frozen));
    // The records behind the gap moved down by one, and each body's own index has to follow.
    for (size_t i = b->frozen; i < frozen.size(); ++i) {
      if (frozen[i].body != nullptr) frozen[i].body->frozen = i;
    }
    b->frozen = NpcBody::none;
  }
}

void DynamicWorld::NpcBodyList::onMove(NpcBody& n) {
  if (n.frozen == NpcBody::none) {
    n.lastMove = tick;
    return;
  }
  const size_t i = n.frozen;
  auto& rec      = frozen[i];
  // The stored x decides: the body keeps its record while it stays strictly between its
  // neighbours' stored values; the next tick sorts the list again.
  const bool afterPrev  = i == 0 || rec.x > frozen[i - 1].x;
  const bool beforeNext = i + 1 == frozen.size() || rec.x < frozen[i + 1].x;
  if (afterPrev && beforeNext) {
    rec.x = n.pos.x;
    return;
  }
  // Emptied rather than erased, so the indices of the other records stay valid; tickAabbs drops
  // the empty one.
  rec.body = nullptr;
  body.push_back({&n, 0});
  n.frozen   = NpcBody::none;
  n.lastMove = tick;
}

// A body moved at tick 7 stays in the moving list in the run for 7; if it is still stamped 7 in
// the run for 8, it goes over to the resting list.
void DynamicWorld::NpcBodyList::tickAabbs() {
  for (size_t i = 0; i < body.size();) {
    NpcBody* b = body[i].body;
    if (b->lastMove == tick) {
      ++i;
      continue;
    }
    // The record swapped in from the end is still to be looked at, so i does not advance.
    body[i] = body.back();
    body.pop_back();
    frozen.push_back({b, b->pos.x});
  }
  for (size_t i = 0; i < frozen.size();) {
    NpcBody* b = frozen[i].body;
    if (b != nullptr && b->lastMove != tick) {
      ++i;
      continue;
    }
    frozen[i] = frozen.back();
    frozen.pop_back();
    if (b != nullptr) {
      b->frozen = NpcBody::none;
      body.push_back({b, 0});
    }
  }
  std::sort(frozen.begin(), frozen.end(), [](const Record& a, const Record& b) { return a.x < b.x; });
  // Swaps and the sort have changed the places, and new records have no index yet; remove and
  // onMove find a record by this number.
  for (size_t i = 0; i < frozen.size(); ++i) frozen[i].body->frozen = i;
  ++tick;
}

bool DynamicWorld::NpcBodyList::hasCollision(const NpcBody& a, const NpcBody& b, Vec3& normal, float& colDepth) {
  if (&a == &b) return false;
  const float dx = a.pos.x - b.pos.x, dz = a.pos.z - b.pos.z;
  const float rxz = a.maxRXZ + b.maxRXZ;
  if (dx * dx + dz * dz > rxz * rxz) return false;
  if (std::abs(a.pos.y - b.pos.y) > a.maxRY + b.maxRY) return false;

  const Vec3 ca = a.pos + a.rotatedCenter();
  const Vec3 cb = b.pos + b.rotatedCenter();
  Vec3 d        = cb - ca;
  const float g = d.length();
  // With both centres in one point d stays zero, both reaches are 0 and no collision is reported.
  if (g != 0) d /= g;

  const float ac = std::cos(a.angle), as = std::sin(a.angle);
  // The half sizes scale the direction in the body's own axes, and the length of the result is how
  // far its ellipsoid reaches towards the other. Reaches of 30 and 30 at a distance of 50 overlap
  // by 10, which gives a depth of 5.
  const Vec3 la{(ac * d.x + as * d.z) * a.bboxSize.x, d.y * a.bboxSize.y, (-as * d.x + ac * d.z) * a.bboxSize.z};
  const float bc = std::cos(b.angle), bs = std::sin(b.angle);
  const Vec3 lb{(-d.x * bc - d.z * bs) * b.bboxSize.x, -d.y * b.bboxSize.y, (bs * d.x - bc * d.z) * b.bboxSize.z};
  const float ra = la.length(), rb = lb.length();
  if (ra + rb > g) {
    const float depth = (ra + rb - g) * 0.5f;
    colDepth          = std::max(colDepth, depth);
    // Points from b towards a. Pushes from several neighbours add up here, while colDepth keeps
    // the deepest one.
    normal -= d * depth;
    return true;
  }
  return false;
}

bool DynamicWorld::NpcBodyList::testList(const NpcBody& n, const Record* b, const Record* e,
                                         CollisionTest& out) const {
  bool hit = false;
  for (auto* r = b; r != e; ++r) {
    if (r->body == nullptr || !r->body->enable) continue;
    if (hasCollision(n, *r->body, out.normal, out.npcCol)) {
      // The scan goes on after a hit so that further neighbours add their push; npc ends as the
      // last one hit.
      out.npc = static_cast<Npc*>(r->body->getUserPointer());
      hit     = true;
    }
  }
  return hit;
}

bool DynamicWorld::NpcBodyList::worldTest(NpcBody& n, CollisionTest& out) {
  return wrld.world->hasCollision(n, out.normal, out.vob);
}

bool DynamicWorld::NpcBodyList::hasCollision(NpcBody& n, CollisionTest& out) {
  // Only the normal starts afresh; depth and flags in out keep what earlier calls left there.
  out.normal = {};
  const float r    = maxRXZ + n.maxRXZ;
  const size_t beg = lowerX(frozen, n.pos.x - r);
  // Between ticks the list can be slightly out of order and the two searches may cross; max then
  // makes the window empty.
  const size_t end = std::max(beg, upperX(frozen, n.pos.x + r));
  // Every record of the window is tested, even a window of one: once a body has moved further than
  // the window's half width since its record was made, the single record is another body's, and
  // skipping it would let the body walk into a character standing still. The test skips the body
  // itself.
  if (end > beg && testList(n, frozen.data() + beg, frozen.data() + end, out)) {
    if (worldTest(n, out)) out.landCol = true;
    out.normal = Vec3::normalize(out.normal);
    return true;
  }
  // Reached only when no resting body was hit; a hit above leaves the moving ones untested.
  bool hit = false;
  if (!body.empty()) hit = testList(n, body.data(), body.data() + body.size(), out);
  if (worldTest(n, out)) {
    out.landCol = true;
    hit         = true;
  }
  out.normal = Vec3::normalize(out.normal);
  return hit;
}

// A sphere around pos sorts out bodies cheaply, then an ellipsoid decides. dir must have unit
// length, as the sphere's equation takes that for granted. A start inside the ellipsoid reports
// the distance to the way out.
bool DynamicWorld::NpcBodyList::rayTest(const NpcBody& b, const Vec3& s, const Vec3& dir, float tMax, float extR,
                                        float& proj) {
  if (!b.enable) return false;
  {
    const float radius = extR + b.maxR;
    const Vec3 rel     = s - b.pos;
    const float bq     = 2.f * Vec3::dotProduct(dir, rel);
    const float cq     = rel.quadLength() - radius * radius;
    float t            = 0;
    if (!firstPositiveRoot(bq, cq, t)) return false;
  }
  const Vec3 r = b.bboxSize * multiplyer + Vec3{extR, extR, extR};
  if (r.x <= 0.001f || r.y <= 0.001f || r.z <= 0.001f) return false;

  const Vec3 centre = b.pos + b.rotatedCenter();
  const Vec3 inv{1.f / r.x, 1.f / r.y, 1.f / r.z};
  // Dividing by r turns the ellipsoid into a unit sphere; multiplying by r again before length()
  // brings the distance back to centimetres.
  const Vec3 sd = Vec3::normalize(dir * inv);
  const Vec3 ss = (s - centre) * inv;
  float t       = 0;
  if (!firstPositiveRoot(2.f * Vec3::dotProduct(sd, ss), ss.quadLength() - 1.f, t)) return false;
  const float dist = (sd * t * r).length();
  if (dist >= 0 && dist < tMax) {
    proj = dist;
    return true;
  }
  return false;
}

DynamicWorld::NpcBody* DynamicWorld::NpcBodyList::rayTest(const Vec3& s, const Vec3& e, float extR,
                                                          const void* except) const {
  const Vec3 dir   = Vec3::normalize(e - s);
  const float tMax = (e - s).length();
  NpcBody* ret     = nullptr;
  float best       = 0;
  for (const auto* list : {&body, &frozen}) {
    for (const auto& rec : *list) {
      // The exception is matched against the user pointer, not the body, and a null one excludes
      // nobody.
      if (rec.body == nullptr || (except != nullptr && rec.body->getUserPointer() == except)) continue;
      float proj = 0;
      if (!rayTest(*rec.body, s, dir, tMax, extR, proj)) continue;
      if (ret == nullptr || proj < best) {
        ret  = rec.body;
        best = proj;
      }
    }
  }
  return ret;
}
