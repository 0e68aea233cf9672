/*
 * Finds points of a level by name or by place and searches the net for paths. The constructor
 * copies the net's points and turns its edges into index pairs, objects then add free and start
 * points, and buildIndex has to follow: it sorts the points by name and connects the net for the
 * path search. A search leaves stamps and lengths in the mutable fields of the points, so two
 * searches on one matrix must not overlap. Lengths spread from the target, and the path is read
 * off from the start.
 */
#include "waymatrix.h"

#include "physics/dynamicworld.h"
#include "world/objects/interactive.h"
#include "world/world.h"

#include <skarda/world/way_net.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {
bool byName(const WayPoint* a, const WayPoint* b) {
  return a->name < b->name;
}

// Room the path search's frontiers keep from one search to the next.
constexpr size_t frontierRoom = 256;

// Where the segment from a to b meets the box: the entry and exit parameters along it.
bool segmentCrossesBox(const Vantor::Vec3& a, const Vantor::Vec3& b, const Vantor::Vec3& lo,
                       const Vantor::Vec3& hi) {
  const float inf = std::numeric_limits<float>::infinity();
  // The overlap of the slabs along the segment, where 0 is a and 1 is b. From x 0 to 10, a slab of
  // 4 to 6 gives 0.4 to 0.6; one of 12 to 14 gives 1.2 to 1.4, beyond b, and fails.
  float t0 = -inf, t1 = inf;
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  const float mn[3] = {lo.x, lo.y, lo.z}, mx[3] = {hi.x, hi.y, hi.z};
  for (int i = 0; i < 3; ++i) {
    const float d = pb[i] - pa[i];
    if (d == 0) {
      // Parallel to this slab: inside it along the whole segment, or never.
      if (pa[i] < mn[i] || pa[i] > mx[i]) return false;
      continue;
    }
    float e = (mn[i] - pa[i]) / d, x = (mx[i] - pa[i]) / d;
    if (e > x) std::swap(e, x);
    t0 = std::max(t0, e);
    t1 = std::min(t1, x);
  }
  return t0 <= t1 && t1 >= 0 && t0 <= 1;
}
}  // namespace

WayMatrix::WayMatrix(World& owner) : world(owner) {
  stk[0].reserve(frontierRoom);
  stk[1].reserve(frontierRoom);
  walk.reserve(frontierRoom);
}

WayMatrix::WayMatrix(World& owner, const skarda::WayNet& net) : WayMatrix(owner) {
  wayPoints.reserve(net.points.size());
  for (auto& p : net.points) {
    if (p == nullptr) {
      // Keeps the positions of the file's list, which the edges refer to.
      wayPoints.emplace_back();
      continue;
    }
    wayPoints.emplace_back(*p);
  }
  edges.reserve(net.edges.size());
  // One past the last position marks an end that names no listed point; buildIndex and the ladder
  // search drop such edges by their range check.
  const size_t none = net.points.size();
  // By identity; a record listed twice is found at its first place.
  std::unordered_map<const skarda::WayPoint*, size_t> place;
  place.reserve(net.points.size());
  for (size_t i = 0; i < net.points.size(); ++i)
    if (net.points[i] != nullptr) place.emplace(net.points[i].get(), i);
  auto locate = [&](const std::shared_ptr<skarda::WayPoint>& e) {
    auto at = place.find(e.get());
    return at != place.end() ? at->second : none;
  };
  for (auto& [a, b] : net.edges) edges.push_back({locate(a), locate(b)});
}

// The deque keeps the returned reference valid as more points come. Lookups through the index see
// the point only after the next buildIndex.
const WayPoint& WayMatrix::addFreePoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir,
                                        std::string_view name) {
  return freePoints.emplace_back(pos, dir, name, true);
}

// Stored with the free-point flag as well, which keeps findWayPoint from returning start points by
// name.
const WayPoint& WayMatrix::addStartPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir,
                                         std::string_view name) {
  return startPoints.emplace_back(pos, dir, name, true);
}

bool WayMatrix::isWayPoint(const WayPoint& p) const {
  if (wayPoints.empty()) return false;
  std::less<const WayPoint*> lt;
  return !lt(&p, wayPoints.data()) && lt(&p, wayPoints.data() + wayPoints.size());
}

void WayMatrix::buildIndex() {
  DynamicWorld* phys = world.physic();
  indexPoints.clear();
  // Cached key lists would miss the points added since.
  fpIndex.clear();
  auto ground = [&](WayPoint& p) {
    p.groundPos = p.pos;
    if (phys != nullptr) {
      auto hit = phys->landRay(p.pos, 0);
      if (hit.hasCol) p.groundPos = hit.v;
    }
    indexPoints.push_back(&p);
  };
  for (auto& p : wayPoints) ground(p);
  for (auto& p : freePoints) ground(p);
  for (auto& p : startPoints) ground(p);
  // Stable, so among equal names way points stay before free points and those before start points;
  // findWayPoint by name tests only the first match and depends on it.
  std::stable_sort(indexPoints.begin(), indexPoints.end(), byName);

  // connect appends, so joining again would double the connections.
  if (netJoined) return;
  netJoined = true;
  for (auto& e : edges) {
    if (e.a >= wayPoints.size() || e.b >= wayPoints.size()) continue;
    wayPoints[e.a].connect(wayPoints[e.b]);
    wayPoints[e.b].connect(wayPoints[e.a]);
  }
  calculateLadderPoints();
}

void WayMatrix::calculateLadderPoints() {
  for (size_t i = 0; i < world.mobsiCount(); ++i) {
    Interactive* mob = world.mobsi(i);
    // A destroyed object leaves its slot empty; the ladders after it count all the same.
    if (mob == nullptr || !mob->isLadder()) continue;
    const auto box    = mob->bBox();
    const float midY2 = box[0].y + box[1].y;
    for (auto& e : edges) {
      if (e.a >= wayPoints.size() || e.b >= wayPoints.size() || e.a == e.b) continue;
      WayPoint& a = wayPoints[e.a];
      WayPoint& b = wayPoints[e.b];
      if (!segmentCrossesBox(a.pos, b.pos, box[0], box[1])) continue;
      // Compares the heights of the two middles. A box from 0 to 400 and points at 0 and 100
      // differ by (400 - 100) / 2 = 150 and do not match.
      if (std::abs(midY2 - (a.pos.y + b.pos.y)) / 2 >= 100) continue;
      a.ladder = mob;
      b.ladder = mob;
      break;
    }
  }
}

// Start points come first, the latest added winning, and are found even before buildIndex. Stored
// names are upper case and compared exactly, so callers have to pass upper case too.
const WayPoint* WayMatrix::findPoint(std::string_view name, bool inexact) const {
  if (name.empty()) return nullptr;
  for (auto i = startPoints.rbegin(); i != startPoints.rend(); ++i)
    if (i->name == name) return &*i;
  auto at = std::lower_bound(indexPoints.begin(), indexPoints.end(), name,
                             [](const WayPoint* p, std::string_view n) { return p->name < n; });
  if (at != indexPoints.end() && (*at)->name == name) return *at;
  if (!inexact) return nullptr;
  for (auto* p : indexPoints)
    if (p->checkName(name, true)) return p;
  return nullptr;
}

const WayPoint* WayMatrix::findWayPoint(std::string_view name) const {
  auto at = std::lower_bound(indexPoints.begin(), indexPoints.end(), name,
                             [](const WayPoint* p, std::string_view n) { return p->name < n; });
  if (at == indexPoints.end() || (*at)->name != name || (*at)->isFreePoint()) return nullptr;
  return *at;
}

const WayPoint* WayMatrix::findWayPoint(const Vantor::Vec3& at, const Filter& filter) const {
  const WayPoint* best = nullptr;
  float bestD          = std::numeric_limits<float>::infinity();
  for (auto& p : wayPoints) {
    const float d = p.qDistTo(at);
    // The distance is compared first, so a filter that casts rays runs only for points that would
    // become the new best.
    if (d < bestD && (!filter || filter(p))) {
      best  = &p;
      bestD = d;
    }
  }
  return best;
}

const WayPoint* WayMatrix::findNextPoint(const Vantor::Vec3& at) const {
  const WayPoint* best = nullptr;
  float bestD          = distanceThreshold * distanceThreshold;
  for (auto* p : indexPoints) {
    if (p->useCount != 0) continue;
    const float d = p->qDistTo(at);
    if (d < bestD) {
      best  = p;
      bestD = d;
    }
  }
  return best;
}

// Builds the list of a key on its first use. Inserting may move other entries, so the returned
// reference holds only until the next new key or buildIndex. An empty key gets an empty list.
const WayMatrix::FpIndex& WayMatrix::findFpIndex(std::string_view key) const {
  auto at = std::lower_bound(fpIndex.begin(), fpIndex.end(), key,
                             [](const FpIndex& i, std::string_view k) { return i.key < k; });
  if (at != fpIndex.end() && at->key == key) return *at;
  FpIndex idx;
  idx.key = std::string(key);
  if (!key.empty())
    for (auto& p : freePoints)
      if (p.checkName(key, true)) idx.index.push_back(&p);
  std::stable_sort(idx.index.begin(), idx.index.end(),
                   [](const WayPoint* a, const WayPoint* b) { return a->pos.x < b->pos.x; });
  return *fpIndex.insert(at, std::move(idx));
}

const WayPoint* WayMatrix::findFreePoint(const Vantor::Vec3& at, std::string_view name,
                                         const Filter& filter) const {
  const auto& idx = findFpIndex(name).index;
  // The list is sorted by x, so only a band can hold a hit: around x = 1000 the points from 200 to
  // 1800. The squared distance then settles the rest.
  auto lo         = std::lower_bound(idx.begin(), idx.end(), at.x - distanceThreshold,
                                     [](const WayPoint* p, float x) { return p->pos.x < x; });
  auto hi         = std::upper_bound(lo, idx.end(), at.x + distanceThreshold,
                                     [](float x, const WayPoint* p) { return x < p->pos.x; });
  const WayPoint* best = nullptr;
  float bestD          = distanceThreshold * distanceThreshold;
  for (auto i = lo; i != hi; ++i) {
    const WayPoint* p = *i;
    if (!p->isFreePoint()) continue;
    const float d = p->qDistTo(at);
    if (d < bestD && (!filter || filter(*p))) {
      best  = p;
      bestD = d;
    }
  }
  return best;
}

const WayPoint& WayMatrix::startPoint() const {
  if (!startPoints.empty()) return startPoints.front();
  for (auto* n : {"START_MORRAK2", "START"})
    for (auto& p : freePoints)
      if (p.name == n) return p;
  static const WayPoint fallback({0, 0, 0}, "START");
  return fallback;
}

const WayPoint& WayMatrix::deadPoint() const {
  auto at = std::lower_bound(indexPoints.begin(), indexPoints.end(), std::string_view("TOT"),
                             [](const WayPoint* p, std::string_view n) { return p->name < n; });
  if (at != indexPoints.end() && (*at)->name == "TOT") return **at;
  static const WayPoint fallback({-1000, -1000, -1000}, "TOT");
  return fallback;
}

// Zero stands for never reached. After 65535 the counter wraps to 0, so the stamps are cleared and
// counting restarts at 1.
uint16_t WayMatrix::nextStamp() const {
  ++pathGen;
  if (pathGen == 1 || pathGen == 0) {
    // The counter wrapped (or starts): stamps of the searches before could read as this one.
    for (auto& p : wayPoints) p.pathGen = 0;
    pathGen = 1;
  }
  return pathGen;
}

WayPath WayMatrix::wayTo(const WayPoint* const* begin, size_t beginSz, const Vantor::Vec3& exactBegin,
                         const WayPoint& end) const {
  WayPath ret;
  if (beginSz == 0) return ret;
  if (!isWayPoint(end)) {
    // buildIndex connects only way points, so a free point as target makes a path of itself alone,
    // without any search.
    if (!end.isConnected()) ret.add(&end);
    return ret;
  }

  const uint16_t stamp = nextStamp();
  auto* cur            = &stk[0];
  auto* next           = &stk[1];
  cur->clear();
  next->clear();
  end.pathLen = 0;
  end.pathGen = stamp;
  cur->push_back(&end);

  auto allReached = [&] {
    for (size_t i = 0; i < beginSz; ++i)
      if (begin[i] == nullptr || begin[i]->pathGen != stamp) return false;
    return true;
  };
  while (!allReached()) {
    for (const WayPoint* p : *cur) {
      for (auto& c : p->conn) {
        // Summed in 64 bits: 2147483000 + 1000 would overflow an int32_t and is capped to
        // 2147483647 below.
        const int64_t len = int64_t(p->pathLen) + c.len;
        // A point reached at 500 and later at 300 goes into the next wave again, so that its
        // neighbours get the shorter length too.
        if (c.point->pathGen != stamp || len < c.point->pathLen) {
          c.point->pathGen = stamp;
          c.point->pathLen = int32_t(std::min<int64_t>(len, 2147483647));
          next->push_back(c.point);
        }
      }
    }
    cur->clear();
    std::swap(cur, next);
    if (cur->empty()) break;
  }

  const WayPoint* start = nullptr;
  int64_t startLen      = 0;
  for (size_t i = 0; i < beginSz; ++i) {
    const WayPoint* c = begin[i];
    if (c == nullptr || c->pathGen != stamp) continue;
    // Adds the walk to the candidate itself: 900 left from a point 50 away makes 950 and loses to
    // 700 left from one 200 away, 900 in all. On equal sums the earlier candidate stays.
    const int64_t len = int64_t(c->pathLen) + int64_t(std::sqrt(double(c->qDistTo(exactBegin))));
    if (start == nullptr || len < startLen) {
      start    = c;
      startLen = len;
    }
  }
  if (start == nullptr) return ret;

  walk.clear();
  walk.push_back(start);
  for (const WayPoint* p = start; p != &end;) {
    const WayPoint* step = nullptr;
    for (auto& c : p->conn) {
      const WayPoint* n = c.point;
      // A neighbour on the way accounts for p's length: at 500, one at 300 over 200 fits, one at
      // 450 over 100 does not. A smaller sum is allowed, since a neighbour may have been shortened
      // after p was set.
      if (n->pathGen != stamp || int64_t(n->pathLen) + c.len > p->pathLen) continue;
      if (n->pathLen >= p->pathLen) continue;
      if (step == nullptr || n->pathLen < step->pathLen) step = n;
    }
    if (step == nullptr) return WayPath();
    walk.push_back(step);
    p = step;
  }
  // Stored from the final target to the next point: the path pops the start first.
  ret.dat.assign(walk.rbegin(), walk.rend());
  return ret;
}
