#pragma once

#include "world/waymatrix.h"
#include "world/waypath.h"
#include "game/gametime.h"
#include "world/focus.h"
#include "world/objects/sound.h"
#include "world/triggers/triggerevent.h"
#include "world/waypoint.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/material.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class WayNet;
}

class DynamicWorld;
class CollisionZone;
class CsCamera;
class DbgPainter;
class GameScript;
class GlobalEffects;
class Interactive;
class Npc;
class Serialize;
class WorldView;

// The live world of one level. Holds its characters, usable objects and points; characters
// and usable objects are addressed by their index in the world's lists.
class World {
 public:
  explicit World(std::string name);
  World(const World&)            = delete;
  World& operator=(const World&) = delete;
  ~World();

  // The world file name the world was created from.
  std::string_view name() const { return wname; }

  // Writes the world's entries under "worlds/" + name and makes it the context world.
  void save(Serialize& fout);
  // Reads them back: sets the world version from "/version" and finds the player.
  void load(Serialize& fin);

  // A new character of a script instance at a position.
  Npc* addNpc(size_t instance, const Vantor::Vec3& at);
  // The character becomes the world's player, attached to the named point or the start point.
  Npc* insertPlayer(std::unique_ptr<Npc>&& npc, std::string_view wayPoint);
  Npc* npcPlayer() const { return player; }
  size_t npcCount() const { return npcArr.size(); }

  // Index of a character in the world's list, u32 -1 for none; back, null out of range.
  uint32_t npcId(const Npc* npc) const;
  Npc* npcById(size_t id) const;

  // Usable objects, known here only by address.
  void addInteractive(Interactive* obj) { mobsiArr.push_back(obj); }
  uint32_t mobsiId(const Interactive* obj) const;
  Interactive* mobsiById(size_t id) const;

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
  // Delivers a message to the world's triggers now. The world has no triggers yet, so the
  // messages are kept in deliveredEvents for whoever wants to see them.
  void execTriggerEvent(const TriggerEvent& e);
  // The focus with only the parts the world still holds. Nothing is ever removed yet.
  Focus validateFocus(const Focus& f) const { return f; }
  // The game script of the session; null while the world runs without one.
  GameScript* script() const { return gscript; }

  WorldView* view() const { return wview.get(); }
  GlobalEffects* globalFx() const { return globFx.get(); }

  // Debug drawings; the points and usable objects draw nothing, and the world has no cutscene
  // cameras or near characters to draw yet.
  void marchPoints(DbgPainter&) const {}
  void marchInteractives(DbgPainter&) const {}
  void marchCsCameras(DbgPainter&) const {}
  void drawVobBoxNpcNear(DbgPainter&) const {}

  // Test seams until the session drives the clock and owns the script.
  void setTickCount(uint64_t t) { ticks = t; }
  void setTime(gtime t) { wtime = t; }
  void setScript(GameScript* s) { gscript = s; }

  std::vector<TriggerEvent> deliveredEvents;

  // The sound of an item of that script material landing on the ground at a place. Empty until
  // the world's sounds are built.
  Sound addLandHitEffect(int32_t itemMaterial, skarda::MaterialGroup ground, const Vantor::Matrix4x4& at);

  // The collision zones that are switched on; each zone registers and unregisters itself.
  void enableCollizionZone(CollisionZone& z);
  void disableCollizionZone(CollisionZone& z);
  const std::vector<CollisionZone*>& collisionZones() const { return zones; }
  // Every switched-on zone against the characters. Until the world keeps its list of characters
  // near the player, that is all of them.
  void tickNear(uint64_t dt);

 private:
  std::string wname;
  // Points never move once made: characters and locks refer to them by address, so the net is
  // declared before the characters and outlives them.
  std::unique_ptr<WayMatrix> wmatrix;
  std::unique_ptr<DynamicWorld> wdynamic;
  bool indexPointsAtOnce = true;
  std::vector<std::unique_ptr<Npc>> npcArr;
  std::vector<Interactive*> mobsiArr;
  Npc* player = nullptr;
  std::unique_ptr<WorldView> wview;
  std::unique_ptr<GlobalEffects> globFx;
  CsCamera* currentCsCamera = nullptr;
  GameScript* gscript       = nullptr;
  uint64_t ticks            = 0;
  gtime wtime               = 0;
  std::vector<CollisionZone*> zones;
};
