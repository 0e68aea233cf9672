#include "world.h"

#include "game/globaleffects.h"
#include "game/serialize.h"
#include "graphics/worldview.h"
#include "world/objects/npc.h"

#include <algorithm>

World::World(std::string name)
    : wname(std::move(name)),
      wview(std::make_unique<WorldView>(*this)),
      globFx(std::make_unique<GlobalEffects>(*this)) {}

void World::execTriggerEvent(const TriggerEvent& e) {
  deliveredEvents.push_back(e);
}

World::~World() = default;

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
  if (at == nullptr) at = startPoint();
  npc->aiPolicy = NpcProcessPolicy::Player;
  if (at != nullptr) npc->attachToPoint(at);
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

const WayPoint& World::addPoint(WayPoint&& p) {
  const WayPoint& pt = points.emplace_back(std::move(p));
  auto at            = std::upper_bound(indexPoints.begin(), indexPoints.end(), &pt,
                                        [](const WayPoint* a, const WayPoint* b) { return a->name < b->name; });
  indexPoints.insert(at, &pt);
  return pt;
}

const WayPoint& World::addFreePoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name) {
  return addPoint(WayPoint(pos, dir, name, true));
}

const WayPoint& World::addStartPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir,
                                     std::string_view name) {
  const WayPoint& pt = addPoint(WayPoint(pos, dir, name, true));
  startPoints.push_back(&pt);
  return pt;
}

const WayPoint* World::findPoint(std::string_view name, bool inexact) const {
  if (name.empty()) return nullptr;
  for (auto* p : indexPoints)
    if (p->checkName(name, false)) return p;
  if (!inexact) return nullptr;
  for (auto* p : indexPoints)
    if (p->checkName(name, true)) return p;
  return nullptr;
}

const WayPoint* World::startPoint() const {
  return startPoints.empty() ? nullptr : startPoints.front();
}
