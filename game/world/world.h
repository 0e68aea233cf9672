#pragma once

#include "game/gametime.h"
#include "game/itmflags.h"
#include "graphics/lightgroup.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/meshobjects.h"
#include "sound/worldsound.h"
#include "world/focus.h"
#include "world/objects/sound.h"
#include "world/objects/item.h"
#include "world/triggers/triggerevent.h"
#include "world/waymatrix.h"
#include "world/waypath.h"
#include "world/waypoint.h"
#include "world/worldobjects.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/material.h>

#include <skarda/world/bsp_tree.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class IFocus;
class IItem;
class Vfs;
class VfsNode;
class VirtualObject;
class VisualDecal;
class VItem;
class VLight;
class WayNet;
}  // namespace skarda

class AbstractTrigger;
class CollisionZone;
class CsCamera;
class DynamicWorld;
class DbgPainter;
class GameScript;
class GameSession;
class GlobalEffects;
class GlobalFx;
class Interactive;
class Item;
class Npc;
class Serialize;
class VisualFx;
class WorldView;

// The live world of one level. Holds its characters, usable objects and points; characters
// and usable objects are addressed by their index in the world's lists.
class World {
 public:
  // A level made in code, without file: it keeps its view and effects, has no physics, and
  // indexes its points as they come.
  explicit World(std::string name);
  // The level of a world file in the mounted archives. startup marks every object of the file
  // as entered for the first time. A file the archives lack logs the error and leaves an empty
  // level: no physics, view or way net, while characters and items can still be added.
  World(GameSession& game, std::string_view file, bool startup, std::function<void(int)> loadProgress);
  // The same over another file system (a level's files put together in memory).
  World(GameSession& game, const skarda::Vfs& vfs, std::string_view file, bool startup,
        std::function<void(int)> loadProgress);
  World(const World&)            = delete;
  World& operator=(const World&) = delete;
  ~World();

  // The world file name the world was created from.
  std::string_view name() const { return wname; }

  // Writes the world's entries under "worlds/" + name and makes it the context world.
  void save(Serialize& fout);
  // Reads them back: sets the world version from "/version" and finds the player.
  void load(Serialize& fin);

  void tick(uint64_t dt);

  // A new character of a script instance at a position.
  Npc* addNpc(size_t instance, const Vantor::Vec3& at) { return wobj.addNpc(instance, at); }
  void removeNpc(Npc& npc) { wobj.removeNpc(npc); }
  // A character of a script instance by name at a point; null when the name has no symbol.
  Npc* addNpc(std::string_view instanceName, std::string_view pointName);
  // By symbol at a point through objects().addNpc: an overload here would make the common
  // addNpc(instance, {}) ambiguous.
  // The player of a new game: made at the start point and bound to HERO. Nothing for a name
  // without symbol.
  void createPlayer(std::string_view instanceName);
  // The character becomes the world's player, attached to the named point or the start point.
  Npc* insertPlayer(std::unique_ptr<Npc>&& npc, std::string_view wayPoint);
  // The old player goes back to its routine; the new one starts with a clean AI.
  void setPlayer(Npc* npc);
  Npc* player() const { return npcPlayer_; }
  Npc* npcPlayer() const { return npcPlayer_; }
  size_t npcCount() const { return wobj.npcCount(); }
  Npc* findNpcByInstance(size_t instance, size_t n = 0) const { return wobj.findNpcByInstance(instance, n); }
  void resetPositionToTA() { wobj.resetPositionToTA(); }

  // Index of a character in the world's list, u32 -1 for none; back, null out of range.
  uint32_t npcId(const Npc* npc) const { return wobj.npcId(npc); }
  Npc* npcById(size_t id) const { return wobj.npcById(id); }

  // Usable objects, known here only by address.
  void addInteractive(Interactive* obj) { wobj.addInteractive(obj); }
  void removeInteractive(const Interactive* obj) { wobj.removeInteractive(obj); }
  uint32_t mobsiId(const Interactive* obj) const { return wobj.mobsiId(obj); }
  // Slot i of the usable objects; null for the slot of a destroyed one.
  Interactive* mobsi(size_t id) const { return wobj.mobsi(id); }
  size_t mobsiCount() const { return wobj.mobsiCount(); }
  void setMobRoutine(gtime time, std::string_view scheme, int32_t state) { wobj.setMobRoutine(time, scheme, state); }

  // Items lying in the level.
  Item* addItem(const skarda::VItem& rec) { return wobj.addItem(rec); }
  Item* addItem(size_t instance, const Vantor::Vec3& at) { return wobj.addItem(instance, at); }
  Item* addItem(size_t instance, std::string_view point) { return wobj.addItem(instance, point); }
  Item* addItemDyn(size_t instance, const Vantor::Matrix4x4& m, size_t ownerNpc) {
    return wobj.addItemDyn(instance, m, ownerNpc);
  }
  std::unique_ptr<Item> takeItem(Item& it) { return wobj.takeItem(it); }
  void removeItem(Item& it) { wobj.removeItem(it); }
  uint32_t itmId(const Item* it) const { return wobj.itmId(it); }
  Item* itmById(size_t id) const { return wobj.itmById(id); }
  void invalidateVobIndex() { wobj.invalidateVobIndex(); }

  void runEffect(Effect&& e) { wobj.runEffect(std::move(e)); }
  // The global effects of the definition and of each it creates in turn, then the characters'.
  void stopEffect(const VisualFx& vfx);
  // A screen or time effect of one of the four global kinds, for len ms of the world clock (0:
  // until its handle goes); an empty handle for any other name.
  GlobalFx addGlobalEffect(std::string_view what, uint64_t len, const std::string* argv, size_t argc);
  // A game time step stretched by the running slow-time effects.
  void scaleTime(uint64_t& dt);
  size_t hasItems(std::string_view tag, size_t itemCls) const { return wobj.hasItems(tag, itemCls); }
  void sendPassivePerc(Npc& self, Npc& other, Npc& victim, int32_t perc) { wobj.sendPassivePerc(self, &other, &victim, nullptr, perc); }
  void sendPassivePerc(Npc& self, Npc& other, int32_t perc) { wobj.sendPassivePerc(self, &other, nullptr, nullptr, perc); }

  // Sound and music-zone records, sorted by their kind.
  void addSound(const skarda::VirtualObject& vob);
  bool isInSfxRange(const Vantor::Vec3& pos) const { return wsound.isInListenerRange(pos, 2000); }
  // A spoken line at pos, started at once; empty out of hearing or without clip, and then
  // timeLength is left alone.
  Sound addDlgSound(std::string_view file, const Vantor::Vec3& pos, float range, uint64_t& timeLength);
  // A voice line of the character, heard without position while the listener is near.
  void aiOutputSound(Npc& npc, std::string_view name);
  WorldSound& sound() { return wsound; }

  // Triggers and their messages.
  void addTrigger(AbstractTrigger* t) { wobj.addTrigger(t); }
  void enableTicks(AbstractTrigger& t) { wobj.enableTicks(t); }
  void disableTicks(AbstractTrigger& t) { wobj.disableTicks(t); }
  void enableDefTrigger(AbstractTrigger& t) { wobj.enableDefTrigger(t); }
  // Queued for the next tick.
  void triggerEvent(const TriggerEvent& e) { wobj.triggerEvent(e); }
  bool triggerOnStart(bool firstTime) { return wobj.triggerOnStart(firstTime); }
  bool isCutsceneLock() const;
  void enableCollizionZone(CollisionZone& z) { wobj.enableCollizionZone(z); }
  void disableCollizionZone(CollisionZone& z) { wobj.disableCollizionZone(z); }
  const std::vector<CollisionZone*>& collisionZones() const { return wobj.collisionZones(); }
  // Every switched-on zone against the characters. Until the registry keeps the characters near
  // the player, that is all of them.
  void tickNear(uint64_t dt);
  // The sound of an item of that script material landing on the ground at a place, with the
  // particles of the two materials when the game has them. The caller starts the sound.
  Sound addLandHitEffect(int32_t itemMaterial, skarda::MaterialGroup ground, const Vantor::Matrix4x4& at);

  // Rooms: the named sectors of the level's BSP, and the guilds that own them.
  std::string_view roomAt(const Vantor::Vec3& p) const;
  // Only the public guild (15) is told; any other reads as 0.
  int32_t guildOfRoom(const Vantor::Vec3& p) const;
  // The guild of the room a portal name leads to: the text between its first ':' and first '_'.
  int32_t guildOfRoom(std::string_view portalName) const;
  void assignRoomToGuild(std::string_view room, int32_t guild);

  // Jumps to that time of day: today when it has not passed, else tomorrow.
  void setDayTime(int32_t h, int32_t min);

  WorldObjects& objects() { return wobj; }
  GameSession* gameSession() const { return game; }

  // The physics world; null while the level has none.
  DynamicWorld* physic() const { return wdynamic.get(); }

  // Points of the way net. A world built without file indexes its points as they come, so a
  // level made in code finds them at once.
  const WayPoint& addFreePoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name);
  const WayPoint& addStartPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name);
  // The point of that exact name (start points first); with inexact, else the first by name
  // that contains it.
  const WayPoint* findPoint(std::string_view name, bool inexact = true) const;
  const WayPoint* findWayPoint(std::string_view name) const;
  const WayPoint* findWayPoint(const Vantor::Vec3& pos) const;
  const WayPoint* findWayPoint(const Vantor::Vec3& pos, const WayMatrix::Filter& filter) const;
  // The nearest unused way point of exactly that name.
  const WayPoint* findWayPoint(const Vantor::Vec3& pos, std::string_view name) const;
  // The nearest unused free point whose name contains name.
  const WayPoint* findFreePoint(const Vantor::Vec3& pos, std::string_view name) const;
  // The nearest unused point near wp.
  const WayPoint* findNextPoint(const WayPoint& wp) const;
  const WayPoint& startPoint() const;
  const WayPoint& deadPoint() const;
  WayMatrix& wayMatrix() { return *wmatrix; }
  // Gives a level made in code the way net of a world file, indexed at once. Points held
  // before are gone, so it comes before any character.
  void setWayNet(const skarda::WayNet& net);

  // Points for a character, seen from its centre. Its own free point is kept while its name
  // holds the key.
  const WayPoint* findFreePoint(const Npc& npc, std::string_view name) const;
  // Never the character's own point.
  const WayPoint* findNextFreePoint(const Npc& npc, std::string_view name) const;
  // The nearest visible way point other than the one the character is at.
  const WayPoint* findNextWayPoint(const Npc& npc) const;
  // The way to target; empty when the character is there already or there is no way.
  WayPath wayTo(const Npc& npc, const WayPoint& target) const;

  // The cutscene camera that drives the view now, or null.
  CsCamera* currentCs() const { return currentCsCamera; }
  void setCurrentCs(CsCamera* cs) { currentCsCamera = cs; }
  // The game clock in milliseconds and the time of day with days.
  uint64_t tickCount() const { return ticks; }
  gtime time() const { return wtime; }
  // Delivers a message now: to the triggers of its target's name, else the world sounds of
  // that name. One whose time barrier lies ahead waits in the queue.
  void execTriggerEvent(const TriggerEvent& e);
  // The focus with only the parts the world still holds.
  Focus validateFocus(const Focus& f) const;
  // The game script of the session; null while the world runs without one.
  GameScript* script() const { return gscript; }

  WorldView* view() const { return wview.get(); }
  GlobalEffects* globalFx() const { return globFx.get(); }

  // Developer overlays; the way points and the usable objects draw nothing at this level.
  void marchPoints(DbgPainter&) const {}
  void marchInteractives(DbgPainter&) const {}
  void marchCsCameras(DbgPainter& p) const { wobj.marchCsCameras(p); }
  void drawVobBoxNpcNear(DbgPainter& p) const { wobj.drawVobBoxNpcNear(p); }

  // The session sets both clocks every tick. A level made in code, which has no session, is
  // handed its clocks and its script here.
  void setTickCount(uint64_t t) { ticks = t; }
  void setTime(gtime t) { wtime = t; }
  void setScript(GameScript* s) { gscript = s; }
  // Gives a level made in code a physics world over its own mesh (built for this world).
  void setPhysic(std::unique_ptr<DynamicWorld>&& p);

  // The sound of a blocked weapon, with the particles of the two materials when the game has them.
  Sound addWeaponBlkEffect(ItemMaterial attacker, ItemMaterial blocker, const Vantor::Matrix4x4& at);

  // Asks for the player to go to another level at a point. The session carries the change out
  // between ticks; until it does, the last request is kept.
  void triggerChangeWorld(std::string_view world, std::string_view wayPoint);
  struct ChangeWorldRequest {
    std::string world;
    std::string wayPoint;
  };
  const ChangeWorldRequest& changeWorldRequest() const { return changeWorldReq; }

  // A light of the level at the record's place with its preset; switched on.
  LightGroup::Light addLight(const skarda::VLight& rec);

  // A mesh of a visual with its texture variant, teeth texture and body colour, made by the world
  // view; an empty name, or a visual the scene cannot load, gives an empty mesh.
  MeshObjects::Mesh addView(std::string_view visual, int32_t texVar, int32_t teethTex, int32_t bodyColor) const;

 // The BSP data the rooms are found in, taken over from the world file.
  struct BspSector {
    int32_t guild = 0;
  };
  struct Bsp {
    std::vector<skarda::BspNode> nodes;
    std::vector<skarda::BspSector> sectors;
    std::vector<uint64_t> leaf_node_indices;
    std::vector<BspSector> sectorsData;
  };
  // A level made in code takes its rooms from here.
  void setBsp(const skarda::BspTree& tree);

  // A perception that reaches the characters around the sender at once; the last few sent stay
  // readable for the movement's tests.
  void sendImmediatePerc(Npc& self, Npc& other, Npc& victim, int32_t perc) {
    if (immediatePercs.size() >= 16) immediatePercs.erase(immediatePercs.begin());
    immediatePercs.push_back({perc, {}, &self, &other, &victim, uint64_t(-1)});
    wobj.sendImmediatePerc(self, &other, &victim, nullptr, perc);
  }
  std::vector<PerceptionMsg> immediatePercs;

 private:
  std::string_view roomAt(uint32_t node) const;
  Sound addHitEffect(std::string_view first, std::string_view second, std::string_view scheme,
                     const Vantor::Matrix4x4& at);
  BspSector* portalAt(std::string_view name);

  void build(const skarda::VfsNode& file, bool startup, const std::function<void(int)>& progress);

  std::string wname;
  GameSession* game = nullptr;
  // Points never move once made: characters and locks refer to them by address, so the net is
  // declared before the characters and outlives them.
  std::unique_ptr<WayMatrix> wmatrix;
  Bsp bsp;
  Npc* npcPlayer_ = nullptr;
  std::unique_ptr<DynamicWorld> wdynamic;
  std::unique_ptr<WorldView> wview;
  std::unique_ptr<GlobalEffects> globFx;
  WorldSound wsound;
  WorldObjects wobj;
  bool indexPointsAtOnce    = true;
  CsCamera* currentCsCamera = nullptr;
  GameScript* gscript       = nullptr;
  uint64_t ticks            = 0;
  gtime wtime               = 0;
  ChangeWorldRequest changeWorldReq;

 public:
  // Perception, searches and focus over the object registries.
  void sendPassivePerc(Npc& self, Npc& other, Npc& victim, const Item* item, int32_t perc) {
    wobj.sendPassivePerc(self, &other, &victim, item, perc);
  }
  void sendImmediatePerc(Npc& self, Npc& other, Npc& victim, const Item* item, int32_t perc) {
    wobj.sendImmediatePerc(self, &other, &victim, item, perc);
  }
  void sendImmediatePerc(Npc& self, Npc& other, int32_t perc) { wobj.sendImmediatePerc(self, &other, nullptr, nullptr, perc); }
  void detectNpc(const Vantor::Vec3& p, float r, const std::function<void(Npc&)>& fn) const { wobj.detectNpc(p, r, fn); }
  // The mob right in front of the character, within a metre.
  Interactive* findInteractive(Npc& pl);
  Interactive* availableMob(const Npc& pl, std::string_view scheme) { return wobj.availableMob(pl, scheme); }
  // The focus record and search options for what the character holds.
  const skarda::IFocus& searchPolicy(const Npc& pl, TargetCollect& coll, int32_t& type,
                                     WorldObjects::SearchFlg& flg) const;
  Focus findFocus(Npc& pl, const Focus& previous);
  // The player's; empty without a player or while the player uses a mob.
  Focus findFocus(const Focus& previous);
  bool testFocusNpc(Npc* candidate);
  bool isTargeted(const Npc& victim) { return wobj.isTargeted(victim); }
  // Once per frame apart from the tick, on the worker pool.
  void updateAnimation(uint64_t dt) { wobj.updateAnimation(dt); }

  // Projectiles and the sound of a hit: arrows and bolts from the shooter's weapon bone, spells
  // from the caster's centre. The caller starts the returned sound.
  Sound addWeaponHitEffect(Npc& attacker, const Bullet* bullet, Npc& victim);
  Bullet& shootBullet(const Item& munition, const Npc& shooter, const Npc* target, const Interactive* focus);
  Bullet& shootSpell(const Item& spell, const Npc& caster, const Npc* target);
  // Session start-up: the step of a new game between making the player and its first scripts.
  void postInit();

  // Running effects: a light of the named preset at the current world time.
  LightGroup::Light addLight(std::string_view preset);
  // Render meshes for the model and object visuals: of a prototype (animated, or static with
  // staticDraw for what never moves), of one prototype attachment with its texture variant, of a
  // decal, and of an item's visual with its material as variant. A world whose view cannot draw
  // hands out drawless handles that keep the prototype and the name.
  MeshObjects::Mesh addView(const ProtoMesh* proto) const;
  MeshObjects::Mesh addStaticView(const ProtoMesh* proto, bool staticDraw) const;
  MeshObjects::Mesh addAtachView(const ProtoMesh::Attach& attach, int32_t version) const;
  MeshObjects::Mesh addDecalView(const skarda::VisualDecal& decal) const;
  MeshObjects::Mesh addView(const skarda::IItem& item) const;

  // Animation particle events: only near the viewer of the scene.
  bool isInPfxRange(const Vantor::Vec3& pos) const;
};
