/*
 * Holds one level together: it loads the file, owns the scene, physics, effects, sounds, way net
 * and objects, and passes calls on to them. Loading builds scene and physics in parallel, then the
 * way net, then the objects, and last the index of points. After that tick drives the parts, while
 * save and load store room guilds and objects. Scene, physics and effects may be null when no
 * level was loaded, so they are tested before use; the way net exists from construction on. Rooms
 * pair each BSP sector with guild data at the same index.
 */
#include "world.h"

#include "game/gametime.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "game/globaleffects.h"
#include "morrak.h"
#include "resources.h"
#include "utils/workers.h"
#include "game/serialize.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/visualfx.h"
#include "graphics/worldview.h"
#include "physics/collisionzone.h"
#include "physics/dynamicworld.h"
#include "world/hiteffectnames.h"
#include "world/objects/movealgo.h"
#include "world/objects/pfxemitter.h"
#include "world/objects/npc.h"
#include "world/triggers/cscamera.h"

#include <Vantor/utility/log.h>

#include <skarda/vfs.h>
#include <skarda/vobs/light.h>
#include <skarda/vobs/sound.h>
#include <skarda/vobs/zone.h>

#include <skarda/world/world.h>

#include <algorithm>
#include <future>
#include <stdexcept>

World::World(std::string name)
    : wname(std::move(name)),
      wmatrix(std::make_unique<WayMatrix>(*this)),
      wview(std::make_unique<WorldView>(*this)),
      globFx(std::make_unique<GlobalEffects>(*this)),
      wsound(nullptr, *this),
      wobj(*this) {}

World::World(GameSession& game, std::string_view file, bool startup, std::function<void(int)> loadProgress)
    : World(game, Resources::vdfsIndex(), file, startup, std::move(loadProgress)) {}

World::World(GameSession& game, const skarda::Vfs& vfs, std::string_view file, bool startup,
             std::function<void(int)> loadProgress)
    : wname(file),
      game(&game),
      wmatrix(std::make_unique<WayMatrix>(*this)),
      wsound(&game, *this),
      wobj(*this),
      gscript(game.script()) {
  const skarda::VfsNode* node = vfs.find(file);
  if (node == nullptr) {
    Vantor::Log::e("unable to open Zen-file: \"", file, "\"");
    // A missing file is only logged, and the world keeps the empty way net made above, whereas a
    // file that fails to load throws to the caller.
    return;
  }
  try {
    build(*node, startup, loadProgress);
  } catch (...) {
    Vantor::Log::e("unable to load landscape mesh");
    throw;
  }
}

void World::build(const skarda::VfsNode& file, bool startup, const std::function<void(int)>& progress) {
  auto in = file.open_read();
  if (in == nullptr) throw std::runtime_error("unable to read world file");
  const Morrak* app          = Morrak::inst();
  const bool firstEdition    = app != nullptr && app->version().game == 1;
  skarda::World data;
  data.load(in.get(), firstEdition ? skarda::GameVersion::MORRAK_1 : skarda::GameVersion::MORRAK_2);
  in.reset();
  progress(20);

  // The physics world and the scene read only the file's mesh and this world's name while the
  // BSP is taken over here. The tasks are waited for before the data they read goes, also when
  // something throws: a future of std::async blocks in its destructor.
  const skarda::Mesh& mesh = data.world_mesh;
  auto physics = std::async(std::launch::async, [this, &mesh] {
    Workers::setThreadName("Loading: BVH thread");
    return std::make_unique<DynamicWorld>(*this, mesh);
  });
  auto scene = std::async(std::launch::async, [this, &mesh] {
    Workers::setThreadName("Loading: PackedMesh thread");
    const PackedMesh packed(mesh, PackedMesh::PK_VisualLnd);
    return std::make_unique<WorldView>(*this, packed);
  });
  progress(30);

  bsp.nodes             = std::move(data.world_bsp_tree.nodes);
  bsp.sectors           = std::move(data.world_bsp_tree.sectors);
  bsp.leaf_node_indices = std::move(data.world_bsp_tree.leaf_node_indices);
  // One guild record per sector at the same index; the room lookups rely on both lists having
  // equal size.
  bsp.sectorsData.assign(bsp.sectors.size(), BspSector());
  data.world_bsp_tree = skarda::BspTree();

  progress(50);
  wview = scene.get();
  progress(60);
  // Has to be in place before buildIndex, which casts its ground rays through it.
  wdynamic = physics.get();

  progress(70);
  globFx = std::make_unique<GlobalEffects>(*this);
  // Replaces the net made by the constructor before the objects come, since their points would be
  // lost with the old one.
  wmatrix = data.way_net != nullptr ? std::make_unique<WayMatrix>(*this, *data.way_net) : std::make_unique<WayMatrix>(*this);
  // Objects add their points now; they are indexed once, after the last object.
  indexPointsAtOnce = false;
  for (auto& root : data.world_vobs)
    if (root != nullptr) wobj.addRoot(*root, startup);
  wmatrix->buildIndex();
  progress(100);
}

// Characters go first: they hold points of the net and items of the level.
World::~World() = default;

void World::setPhysic(std::unique_ptr<DynamicWorld>&& p) {
  wdynamic = std::move(p);
}

Sound World::addDlgSound(std::string_view file, const Vantor::Vec3& pos, float range, uint64_t& timeLength) {
  Sound snd = wsound.addDlgSound(file, pos, range, timeLength);
  snd.play();
  return snd;
}

void World::aiOutputSound(Npc& npc, std::string_view name) { wsound.aiOutput(npc.position(), name); }

Sound World::addLandHitEffect(int32_t itemMaterial, skarda::MaterialGroup ground, const Vantor::Matrix4x4& at) {
  return addHitEffect(materialTag(ItemMaterial(itemMaterial)), materialTag(ground), "IHL", at);
}

Sound World::addWeaponBlkEffect(ItemMaterial attacker, ItemMaterial blocker, const Vantor::Matrix4x4& at) {
  return addHitEffect(materialTag(attacker), materialTag(blocker), "IAI", at);
}

Sound World::addHitEffect(std::string_view first, std::string_view second, std::string_view scheme,
                          const Vantor::Matrix4x4& at) {
  const Vantor::Vec3 pos{at[3][0], at[3][1], at[3][2]};
  Sound snd(*this, Sound::T_Regular, hitSoundName(scheme, first, second), pos, 2500, false);
  Morrak* gameObj = Morrak::inst();
  if (gameObj == nullptr) return snd;
  // The callback accepts a name only when a particle system loads for it; with an empty result the
  // sound is the whole effect.
  const std::string pfx = hitParticleName(scheme, first, second, [&](std::string_view n) {
    return gameObj->loadParticleFx(n, true) != nullptr;
  });
  if (pfx.empty()) return snd;
  Effect e(PfxEmitter(*this, pfx), "");
  e.setObjMatrix(at);
  e.setActive(true);
  runEffect(std::move(e));
  return snd;
}

void World::stopEffect(const VisualFx& vfx) {
  // A broken script file may close the chain of created effects into a ring; each is stopped once.
  std::vector<const VisualFx*> seen;
  for (const VisualFx* fx = &vfx; fx != nullptr && std::find(seen.begin(), seen.end(), fx) == seen.end();
       fx = fx->emFXCreate) {
    seen.push_back(fx);
    if (globFx != nullptr) globFx->stopEffect(fx->visName_S);
  }
  wobj.stopEffect(vfx);
}

GlobalFx World::addGlobalEffect(std::string_view what, uint64_t len, const std::string* argv, size_t argc) {
  return globFx != nullptr ? globFx->startEffect(what, len, argv, argc) : GlobalFx();
}

void World::scaleTime(uint64_t& dt) {
  if (globFx != nullptr) globFx->scaleTime(dt);
}

// Tests every character against every collision zone and calls onIntersect on each pass in which
// checkPos holds, not just on entering.
void World::tickNear(uint64_t) {
  for (size_t i = 0; i < npcCount(); ++i) {
    Npc* npc = npcById(i);
    if (npc == nullptr) continue;
    for (auto* z : collisionZones()) {
      if (z->checkPos(*npc)) z->onIntersect(*npc);
    }
  }
}

// Objects go first, so physics, scene and sound work on the state they leave. Sound needs a player
// to tick.
void World::tick(uint64_t dt) {
  wobj.tick(dt, dt);
  if (wdynamic != nullptr) wdynamic->tick(dt);
  if (wview != nullptr) wview->tick(dt);
  if (npcPlayer_ != nullptr) wsound.tick(*npcPlayer_);
  if (globFx != nullptr) globFx->tick(dt);
}

// Rooms first, then objects: load reads in the same order. Guilds go with the room's name, so they
// find their room even if the sectors' order differs.
void World::save(Serialize& fout) {
  fout.setContext(this);
  fout.setEntry("worlds/", wname, "/world");
  fout.write(uint32_t(bsp.sectors.size()));
  for (size_t i = 0; i < bsp.sectors.size(); ++i) fout.write(bsp.sectors[i].name, bsp.sectorsData[i].guild);
  wobj.save(fout);
}

void World::load(Serialize& fin) {
  fin.setContext(this);
  // An entry that is missing leaves the room guilds as they are; the objects are loaded either
  // way.
  if (fin.setEntry("worlds/", wname, "/world")) {
    uint32_t count = 0;
    fin.read(count);
    // A room takes at least its name's length and its guild.
    fin.checkLeft(uint64_t(count) * 8);
    std::string room;
    for (uint32_t i = 0; i < count; ++i) {
      int32_t guild = 0;
      fin.read(room, guild);
      // A room no longer known is read and dropped, which keeps the stream in step for the next
      // one.
      if (BspSector* s = portalAt(room)) s->guild = guild;
    }
  }
  // The old pointer must not outlive a character that loading may replace; the hero is looked up
  // again afterwards.
  npcPlayer_ = nullptr;
  wobj.load(fin);
  npcPlayer_ = wobj.findHero();
}

Npc* World::addNpc(std::string_view instanceName, std::string_view pointName) {
  // A missing script reads like an unknown name: both give -1 and no character.
  const size_t sym = gscript != nullptr ? gscript->findSymbolIndex(instanceName) : size_t(-1);
  if (sym == size_t(-1)) return nullptr;
  return wobj.addNpc(sym, pointName);
}

void World::createPlayer(std::string_view instanceName) {
  const size_t sym = gscript != nullptr ? gscript->findSymbolIndex(instanceName) : size_t(-1);
  if (sym == size_t(-1)) return;
  const WayPoint& start = startPoint();
  auto npc              = std::make_unique<Npc>(*this, sym, start.name, NpcProcessPolicy::Player);
  npcPlayer_            = wobj.insertPlayer(std::move(npc), start.name);
  gscript->setInstanceNPC("HERO", *npcPlayer_);
}

// Takes over a finished character as player and binds it to the script's HERO. A null npc leaves
// the current player in place.
Npc* World::insertPlayer(std::unique_ptr<Npc>&& npc, std::string_view wayPoint) {
  if (npc == nullptr) return nullptr;
  npc->aiPolicy = NpcProcessPolicy::Player;
  npcPlayer_    = wobj.insertPlayer(std::move(npc), wayPoint);
  if (gscript != nullptr) gscript->setInstanceNPC("HERO", *npcPlayer_);
  return npcPlayer_;
}

// Hands control to another character. The former player returns to its routine unless dead; the
// new one loses its state, queued actions and perceptions 0 to 32, so that no AI acts beside the
// player.
void World::setPlayer(Npc* npc) {
  if (npc == nullptr) return;
  if (npcPlayer_ != nullptr) {
    npcPlayer_->setProcessPolicy(NpcProcessPolicy::AiNormal);
    if (!npcPlayer_->isDead()) npcPlayer_->resumeAiRoutine();
  }
  npc->setProcessPolicy(NpcProcessPolicy::Player);
  npc->clearState(true);
  npc->clearAiQueue();
  for (int32_t p = 0; p < 33; ++p) npc->setPerceptionDisable(p);
  npcPlayer_ = npc;
}

// The type picks the use, and the cast guards against a record of another class, which is ignored.
// Both music kinds share one record class, so only the type tells the default zone.
void World::addSound(const skarda::VirtualObject& vob) {
  using Kind = skarda::VirtualObjectType;
  switch (vob.type) {
    case Kind::zCVobSound:
    case Kind::zCVobSoundDaytime:
      if (auto* s = dynamic_cast<const skarda::VSound*>(&vob)) wsound.addSound(*s);
      break;
    case Kind::oCZoneMusic:
      if (auto* z = dynamic_cast<const skarda::VZoneMusic*>(&vob)) wsound.addZone(*z);
      break;
    case Kind::oCZoneMusicDefault:
      if (auto* z = dynamic_cast<const skarda::VZoneMusic*>(&vob)) wsound.setDefaultZone(*z);
      break;
    default:
      break;
  }
}

void World::execTriggerEvent(const TriggerEvent& e) {
  // With the barrier at 5000, an event at tick 4000 goes back to the objects, and at 5000 it is
  // carried out.
  if (ticks < e.timeBarrier) {
    wobj.triggerEvent(e);
    return;
  }
  if (wobj.execTriggerEvent(e)) return;
  if (wsound.execTriggerEvent(e)) return;
  // Names the game's own levels send without any receiver.
  static constexpr std::string_view silent[] = {
      "EVT_LEFT_ROOM_01_TRAP_MOVER_FOR_DMG_MASTER",
      "EVT_LEFT_UP_01_TOGGLE_TRIGGER_01",
      "EVT_RIGHT_ROOM_01_SPAWN_ROT_02_SOUND",
      "NULL",
  };
  for (auto n : silent)
    if (e.target == n) return;
  Vantor::Log::d("unable to process trigger: \"", e.target, "\"");
}

LightGroup::Light World::addLight(const skarda::VLight& rec) {
  // A world without a scene keeps the handle alone.
  if (wview != nullptr && wview->hasScene()) return wview->addLight(rec);
  LightGroup::Light l;
  l.preset = rec.preset;
  l.range  = rec.range;
  l.setPosition(Vantor::Vec3{rec.position.x, rec.position.y, rec.position.z});
  return l;
}

// Only notes the request; nothing is changed here, and a second call replaces the first.
void World::triggerChangeWorld(std::string_view world, std::string_view wayPoint) {
  changeWorldReq = {std::string(world), std::string(wayPoint)};
}

bool World::isCutsceneLock() const {
  return currentCsCamera != nullptr && !currentCsCamera->isPlayerMovable();
}

// Takes a copy of the tree and resets the guilds of all rooms. Pointers from portalAt and views
// from roomAt end here.
void World::setBsp(const skarda::BspTree& tree) {
  bsp.nodes             = tree.nodes;
  bsp.sectors           = tree.sectors;
  bsp.leaf_node_indices = tree.leaf_node_indices;
  bsp.sectorsData.assign(bsp.sectors.size(), BspSector());
}

World::BspSector* World::portalAt(std::string_view name) {
  if (name.empty()) return nullptr;
  for (size_t i = 0; i < bsp.sectors.size(); ++i)
    if (bsp.sectors[i].name == name) return &bsp.sectorsData[i];
  return nullptr;
}

std::string_view World::roomAt(const Vantor::Vec3& p) const {
  const size_t count = bsp.nodes.size();
  if (count == 0) return {};
  uint32_t at = 0;
  // Children follow their parents in the file, but a damaged tree may loop: no descent is
  // longer than the node count.
  for (size_t step = 0; step < count; ++step) {
    const auto& n   = bsp.nodes[at];
    // A point on the plane counts as behind it. An index outside the list ends the descent; -1
    // turns into 4294967295 and does so too.
    const float d   = n.plane.x * p.x + n.plane.y * p.y + n.plane.z * p.z - n.plane.w;
    const uint32_t next = uint32_t(d > 0 ? n.front_index : n.back_index);
    if (next >= count) break;
    at = next;
    // Three nodes allow two moves; a third means a loop, and no room is reported.
    if (step + 1 == count) return {};
  }
  const auto& box = bsp.nodes[at].bbox;
  // Lower faces belong to the box, upper faces do not, so a point on a shared face lies in one box
  // only.
  const bool inside = p.x >= box.min.x && p.x < box.max.x && p.y >= box.min.y && p.y < box.max.y &&
                      p.z >= box.min.z && p.z < box.max.z;
  return inside ? roomAt(at) : std::string_view();
}

// Sectors refer to nodes through two steps: node_indices holds positions in leaf_node_indices,
// which holds node numbers. Positions out of range are skipped. A node claimed by two sectors
// belongs to no room, while several hits within one sector count once.
std::string_view World::roomAt(uint32_t node) const {
  const skarda::BspSector* found = nullptr;
  for (auto& s : bsp.sectors) {
    bool leads = false;
    for (uint32_t i : s.node_indices) {
      if (i >= bsp.leaf_node_indices.size()) continue;
      if (bsp.leaf_node_indices[i] == node) leads = true;
    }
    if (!leads) continue;
    if (found != nullptr) return {};
    found = &s;
  }
  return found != nullptr ? std::string_view(found->name) : std::string_view();
}

int32_t World::guildOfRoom(const Vantor::Vec3& p) const {
  const std::string_view room = roomAt(p);
  if (room.empty()) return 0;
  // Reports 15 or 0 and nothing else: a room of guild 7 reads as 0 here, while the portal version
  // returns 7.
  for (size_t i = 0; i < bsp.sectors.size(); ++i)
    if (bsp.sectors[i].name == room) return bsp.sectorsData[i].guild == 15 ? 15 : 0;
  return 0;
}

// Reads the room between the first colon and the first underscore: in P:HALL_YARD these are at 1
// and 6, so 4 characters from 2 give HALL. A name without both marks in that order yields -1, an
// unknown or empty room 0.
int32_t World::guildOfRoom(std::string_view portalName) const {
  const size_t colon = portalName.find(':');
  const size_t under = portalName.find('_');
  if (portalName.empty() || colon == std::string_view::npos || under == std::string_view::npos || under < colon)
    return -1;
  const std::string_view room = portalName.substr(colon + 1, under - colon - 1);
  if (room.empty()) return 0;
  for (size_t i = 0; i < bsp.sectors.size(); ++i)
    if (bsp.sectors[i].name == room) return bsp.sectorsData[i].guild;
  return 0;
}

void World::assignRoomToGuild(std::string_view room, int32_t guild) {
  const std::string name = WayPoint::upperCase(room);
  if (BspSector* s = portalAt(name)) {
    s->guild = guild;
    return;
  }
  Vantor::Log::d("room not found: ", name);
}

// Moves the clock forward only. From day 3, 14:00, a request for 20:00 stays on day 3, one for
// 08:00 lands on day 4, and 14:00 changes nothing.
void World::setDayTime(int32_t h, int32_t min) {
  const gtime now = wtime;
  const gtime t   = gtime(h) * hourMilis + gtime(min) * minuteMilis;
  gtime next      = now - now % dayMilis + t;
  if (t < now % dayMilis) next += dayMilis;
  wtime = next;
  wobj.resetPositionToTA();
}

const WayPoint& World::addFreePoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name) {
  const WayPoint& p = wmatrix->addFreePoint(pos, dir, name);
  // Off while a level loads, where indexing after each object would sort and cast rays for all
  // points again and again.
  if (indexPointsAtOnce) wmatrix->buildIndex();
  return p;
}

const WayPoint& World::addStartPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir,
                                     std::string_view name) {
  const WayPoint& p = wmatrix->addStartPoint(pos, dir, name);
  if (indexPointsAtOnce) wmatrix->buildIndex();
  return p;
}

// Destroys the old net with its free and start points; pointers to them, as in currentFp or stored
// paths, must not be used afterwards.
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
  // Several way points may share a name; the nearest one nobody holds is taken.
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
  // The character's own hold counts in useCount and would make the filter refuse its point, so a
  // fitting current point is returned first.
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
  // Away from the net, the nearest way point takes the place of the current one, and the search
  // looks for another.
  if (ref == nullptr || ref->isFreePoint()) ref = wmatrix->findWayPoint(c, nullptr);
  if (ref == nullptr) return nullptr;
  return wmatrix->findWayPoint(c, [&npc, ref](const WayPoint& p) { return &p != ref && seesPoint(npc, p); });
}

WayPath World::wayTo(const Npc& npc, const WayPoint& target) const {
  const WayPoint* cur  = npc.currentFp;
  const Vantor::Vec3 c = npc.centerPosition();
  // Already meant to be at the target: close enough needs no path, and a visible point outside the
  // net is walked to directly.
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
  // With no point in sight the nearest one serves regardless.
  if (start == nullptr) start = wmatrix->findWayPoint(c, nullptr);
  if (start == nullptr) return WayPath();
  if (start == &target && MoveAlgo::isClose(npc, target)) return WayPath();
  // Visible neighbours compete with the nearest point, so a walker already past it need not turn
  // back: wayTo weighs each by the distance to it plus the path from there.
  std::vector<const WayPoint*> candidates{start};
  for (auto& n : start->connections())
    if (seesPoint(npc, *n.point)) candidates.push_back(n.point);
  return wmatrix->wayTo(candidates.data(), candidates.size(), c, target);
}
