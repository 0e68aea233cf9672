#include "world.h"

#include "game/globaleffects.h"
#include "game/serialize.h"
#include "graphics/worldview.h"
#include "physics/collisionzone.h"
#include "physics/dynamicworld.h"
#include "world/objects/movealgo.h"
#include "world/objects/npc.h"

#include <algorithm>

World::World(std::string name)
    : wname(std::move(name)), wmatrix(std::make_unique<WayMatrix>(*this)), wview(std::make_unique<WorldView>(*this)),
      globFx(std::make_unique<GlobalEffects>(*this)) {}

void World::execTriggerEvent(const TriggerEvent& e) {
  deliveredEvents.push_back(e);
}

World::~World() = default;

Sound World::addLandHitEffect(int32_t, skarda::MaterialGroup, const Vantor::Matrix4x4&) {
  return Sound();
}

void World::enableCollizionZone(CollisionZone& z) {
  zones.push_back(&z);
}

void World::disableCollizionZone(CollisionZone& z) {
  for (size_t i = 0; i < zones.size(); ++i) {
    if (zones[i] != &z) continue;
    zones[i] = zones.back();
    zones.pop_back();
    return;
  }
}

void World::tickNear(uint64_t) {
  for (auto& npc : npcArr) {
    for (auto* z : zones) {
      if (z->checkPos(*npc)) z->onIntersect(*npc);
    }
  }
}

void World::save(Serialize& fout) {
  fout.setContext(this);
  fout.setEntry("worlds/", fout.worldName(), "/version");
  fout.write(uint16_t(Serialize::Version::Current));
  for (size_t i = 0; i < npcArr.size(); ++i) npcArr[i]->save(fout, i, "/npc/");
}

void World::load(Serialize& fin) {
  fin.setContext(this);
  uint16_t ver = Serialize::Version::Current;
  if (fin.setEntry("worlds/", fin.worldName(), "/version")) fin.read(ver);
  fin.setVersion(ver);

  const uint32_t count = fin.directorySize("worlds/", fin.worldName(), "/npc/");
  npcArr.clear();
  player = nullptr;
  // All characters exist before any is read, so references between them resolve.
  for (uint32_t i = 0; i < count; ++i) npcArr.push_back(std::make_unique<Npc>(*this, size_t(-1), ""));
  for (uint32_t i = 0; i < count; ++i) {
    npcArr[i]->load(fin, i, "/npc/");
    if (player == nullptr && npcArr[i]->aiPolicy == NpcProcessPolicy::Player) player = npcArr[i].get();
  }
}

Npc* World::addNpc(size_t instance, const Vantor::Vec3& at) {
  auto npc = std::make_unique<Npc>(*this, instance, "");
  npc->setPosition(at);
  npcArr.push_back(std::move(npc));
  return npcArr.back().get();
}

Npc* World::insertPlayer(std::unique_ptr<Npc>&& npc, std::string_view wayPoint) {
  if (npc == nullptr) return nullptr;
  const WayPoint* at = findPoint(wayPoint);
  if (at == nullptr) at = &startPoint();
  npc->aiPolicy = NpcProcessPolicy::Player;
  npc->attachToPoint(at);
  npcArr.push_back(std::move(npc));
  player = npcArr.back().get();
  return player;
}

uint32_t World::npcId(const Npc* npc) const {
  for (size_t i = 0; i < npcArr.size(); ++i)
    if (npcArr[i].get() == npc) return uint32_t(i);
  return uint32_t(-1);
}

Npc* World::npcById(size_t id) const {
  return id < npcArr.size() ? npcArr[id].get() : nullptr;
}

uint32_t World::mobsiId(const Interactive* obj) const {
  for (size_t i = 0; i < mobsiArr.size(); ++i)
    if (mobsiArr[i] == obj) return uint32_t(i);
  return uint32_t(-1);
}

Interactive* World::mobsiById(size_t id) const {
  return id < mobsiArr.size() ? mobsiArr[id] : nullptr;
}

const WayPoint& World::addFreePoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name) {
  const WayPoint& p = wmatrix->addFreePoint(pos, dir, name);
  if (indexPointsAtOnce) wmatrix->buildIndex();
  return p;
}

const WayPoint& World::addStartPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir,
                                     std::string_view name) {
  const WayPoint& p = wmatrix->addStartPoint(pos, dir, name);
  if (indexPointsAtOnce) wmatrix->buildIndex();
  return p;
}

void World::setWayNet(const skarda::WayNet& net) {
  wmatrix = std::make_unique<WayMatrix>(*this, net);
  wmatrix->buildIndex();
}

const WayPoint* World::findPoint(std::string_view name, bool inexact) const {
  return wmatrix->findPoint(name, inexact);
}

const WayPoint* World::findWayPoint(std::string_view name) const {
  return wmatrix->findWayPoint(name);
}

const WayPoint* World::findWayPoint(const Vantor::Vec3& pos) const {
  return wmatrix->findWayPoint(pos, nullptr);
}

const WayPoint* World::findWayPoint(const Vantor::Vec3& pos, const WayMatrix::Filter& filter) const {
  return wmatrix->findWayPoint(pos, filter);
}

const WayPoint* World::findWayPoint(const Vantor::Vec3& pos, std::string_view name) const {
  return wmatrix->findWayPoint(pos, [name](const WayPoint& p) { return p.useCount == 0 && p.checkName(name, false); });
}

const WayPoint* World::findFreePoint(const Vantor::Vec3& pos, std::string_view name) const {
  return wmatrix->findFreePoint(pos, name, [](const WayPoint& p) { return p.useCount == 0; });
}

const WayPoint* World::findNextPoint(const WayPoint& wp) const {
  return wmatrix->findNextPoint(wp.position());
}

const WayPoint& World::startPoint() const {
  return wmatrix->startPoint();
}

const WayPoint& World::deadPoint() const {
  return wmatrix->deadPoint();
}

namespace {
// Points are looked at from a little above, so that the ground they stand on does not hide them.
bool seesPoint(const Npc& npc, const WayPoint& p) {
  return npc.canRayHitPoint(p.position() + Vantor::Vec3{0, 10, 0}, true, 0);
}
}  // namespace

const WayPoint* World::findFreePoint(const Npc& npc, std::string_view name) const {
  if (const WayPoint* cur = npc.currentFp; cur != nullptr && cur->isFreePoint() && cur->checkName(name, true))
    return cur;
  return wmatrix->findFreePoint(npc.centerPosition(), name,
                                [&npc](const WayPoint& p) { return p.useCount == 0 && seesPoint(npc, p); });
}

const WayPoint* World::findNextFreePoint(const Npc& npc, std::string_view name) const {
  const WayPoint* cur = npc.currentFp;
  const WayPoint* own = cur != nullptr && cur->checkName(name, true) ? cur : nullptr;
  return wmatrix->findFreePoint(npc.centerPosition(), name, [&npc, own](const WayPoint& p) {
    return p.useCount == 0 && &p != own && seesPoint(npc, p);
  });
}

const WayPoint* World::findNextWayPoint(const Npc& npc) const {
  const Vantor::Vec3 c = npc.centerPosition();
  const WayPoint* ref  = npc.currentFp;
  if (ref == nullptr || ref->isFreePoint()) ref = wmatrix->findWayPoint(c, nullptr);
  if (ref == nullptr) return nullptr;
  return wmatrix->findWayPoint(c, [&npc, ref](const WayPoint& p) { return &p != ref && seesPoint(npc, p); });
}

WayPath World::wayTo(const Npc& npc, const WayPoint& target) const {
  const WayPoint* cur  = npc.currentFp;
  const Vantor::Vec3 c = npc.centerPosition();
  if (&target == cur) {
    if (MoveAlgo::isClose(npc, target)) return WayPath();
    if (!target.isConnected() && seesPoint(npc, target)) {
      WayPath p;
      p.add(&target);
      return p;
    }
  }
  if (cur != nullptr && cur->isConnected() && MoveAlgo::isClose(npc, *cur)) return wmatrix->wayTo(&cur, 1, c, target);

  // The nearest start is tested at the point itself; its neighbours from a little above.
  const WayPoint* start =
      wmatrix->findWayPoint(c, [&npc](const WayPoint& p) { return npc.canRayHitPoint(p.position(), true, 0); });
  if (start == nullptr) start = wmatrix->findWayPoint(c, nullptr);
  if (start == nullptr) return WayPath();
  if (start == &target && MoveAlgo::isClose(npc, target)) return WayPath();
  std::vector<const WayPoint*> candidates{start};
  for (auto& n : start->connections())
    if (seesPoint(npc, *n.point)) candidates.push_back(n.point);
  return wmatrix->wayTo(candidates.data(), candidates.size(), c, target);
}
