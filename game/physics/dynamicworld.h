#pragma once

#include "physics/collisionworld.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/bounding_box.h>
#include <skarda/material.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class Mesh;
}

class Bounds;
class DbgPainter;
class Interactive;
class Item;
class Npc;
class PhysicMeshShape;
class PhysicVbo;
class Skeleton;
class World;

// The physics of one level. Outside it lengths are centimetres and times milliseconds; inside,
// the library sees metres and seconds. Holds the landscape and water bodies, answers every ray of
// the game and keeps the character capsules, projectiles and trigger boxes in lists of its own.
// Built on the loading thread, then used from the main thread only.
class DynamicWorld {
 public:
  static constexpr float gravityMS   = 9.8f;
  static constexpr float gravity     = 0.00098f;
  static constexpr float bulletSpeed = 3.0f;
  static constexpr float spellSpeed  = 1.0f;
  static constexpr float worldHeight = 20000;

  // Stored as the user index of a body: it decides which rays and contact tests see it.
  enum Category : int {
    C_Null      = 1,
    C_Landscape = 2,
    C_Water     = 3,
    C_Object    = 4,
    C_Ghost     = 5,
    C_Item      = 6,
  };

  enum ItemType : uint8_t {
    IT_Static  = 0,
    IT_Movable = 1,
    IT_Dynamic = 2,
  };

  enum MoveCode : uint8_t {
    MC_Fail    = 0,
    MC_OK      = 1,
    MC_Skip    = 2,
    MC_Partial = 3,
  };

  // A move that needs more sub-steps than this is refused as blocked: no real character crosses
  // that many capsule widths in one tick, and the bound keeps a broken target from stalling a tick.
  static constexpr uint32_t maxMoveSteps = 4096;

  struct RayLandResult {
    Vantor::Vec3 v;
    Vantor::Vec3 n;
    skarda::MaterialGroup mat = skarda::MaterialGroup::UNDEFINED;
    bool hasCol               = false;
    float hitFraction         = 0;
    const char* sector        = nullptr;
    Interactive* vob          = nullptr;
  };

  struct RayQueryResult : RayLandResult {
    Npc* npcHit = nullptr;
  };

  struct RayWaterResult {
    float wdepth = 0;
    bool hasCol  = false;
  };

  struct RayCamResult {
    int waterCol = 0;
  };

  struct CollisionTest {
    Vantor::Vec3 partial;
    Vantor::Vec3 normal;
    bool preFall      = false;
    Interactive* vob  = nullptr;
    Npc* npc          = nullptr;
    float npcCol      = 0;
    bool landCol      = false;
  };

  class Item;
  class NpcItem;
  class NpcBody;
  class HumShape;
  class NpcBodyList;
  class BulletCallback;
  struct BulletBody;
  class BulletsList;
  class BBoxCallback;
  class BBoxBody;
  class BBoxList;

  DynamicWorld(World& owner, const skarda::Mesh& worldMesh);
  DynamicWorld(const DynamicWorld&)            = delete;
  DynamicWorld& operator=(const DynamicWorld&) = delete;
  // Every handle and projectile body must be released first.
  ~DynamicWorld();

  RayLandResult ray(const Vantor::Vec3& from, const Vantor::Vec3& to) const;
  // The ground below from, at most maxDy lower (0: the whole height of the world).
  RayLandResult landRay(const Vantor::Vec3& from, float maxDy = 0) const;
  RayQueryResult rayNpc(const Vantor::Vec3& from, const Vantor::Vec3& to, const Npc* except) const;
  RayWaterResult waterRay(const Vantor::Vec3& from, float stepHeight = 0) const;
  RayCamResult cameraRay(const Vantor::Vec3& from, const Vantor::Vec3& to) const;
  float soundOclusion(const Vantor::Vec3& from, const Vantor::Vec3& to) const;

  static float rayBox(const Vantor::Vec3& orig, const Vantor::Vec3& dir, float tMax, const Vantor::Vec3& boxMin,
                      const Vantor::Vec3& boxMax, float padd);
  static float rayBox(const Vantor::Vec3& orig, const Vantor::Vec3& dir, float tMax, const Vantor::Matrix4x4& obj,
                      const Vantor::Vec3& boxMin, const Vantor::Vec3& boxMax, float padd);

  std::string_view validateSectorName(std::string_view name) const;

  Item staticObj(const PhysicMeshShape* shape, const Vantor::Matrix4x4& m);
  Item movableObj(const PhysicMeshShape* shape, const Vantor::Matrix4x4& m);
  // A simulated box for a dropped item of that box (centimetres).
  Item dynamicObj(const Vantor::Matrix4x4& m, const Bounds& b, skarda::MaterialGroup group);
  Item createObj(btCollisionShape* shape, bool ownShape, const Vantor::Matrix4x4& m, float mass, float friction,
                 ItemType type);

  NpcItem ghostObj(const Skeleton* sk);
  // The same from a box relative to the character's feet, as the skeleton gives it.
  NpcItem ghostObj(const Vantor::Vec3& min, const Vantor::Vec3& max);

  BulletBody* bulletObj(BulletCallback* cb);
  void deleteObj(BulletBody* obj);
  BBoxBody bboxObj(BBoxCallback* cb, const skarda::AxisAlignedBoundingBox& bbox);
  void moveBullet(BulletBody& b, const Vantor::Vec3& dir, uint64_t dt);

  void tick(uint64_t dt);

  static float materialFriction(skarda::MaterialGroup mat);
  static float materialDensity(skarda::MaterialGroup mat);
  // How loud the land-hit sound of a dropped item plays, relative to its own volume.
  static float landHitVolume(float impulse, float mass);

  CollisionWorld& collisionWorld() const { return *world; }
  const NpcBodyList& npcBodies() const { return *npcList; }
  bool hasCollision(const NpcItem& obj, CollisionTest& out);

 private:
  struct LandCallback;
  struct AllHitsCallback;

  RayLandResult implWaterRay(const Vantor::Vec3& from, const Vantor::Vec3& to, float stepHeight) const;
  void onLandHit(::Item& itm, skarda::MaterialGroup group, float impulse, float mass);

  World& owner;
  std::unique_ptr<CollisionWorld> world;
  std::vector<std::string> sectors;
  std::vector<btVector3> landVbo;
  std::unique_ptr<PhysicVbo> landMesh;
  std::unique_ptr<btCollisionShape> landShape;
  std::unique_ptr<CollisionWorld::CollisionBody> landBody;
  std::unique_ptr<btCollisionShape> waterShape;
  std::unique_ptr<CollisionWorld::CollisionBody> waterBody;
  std::unique_ptr<PhysicVbo> waterMesh;
  std::unique_ptr<NpcBodyList> npcList;
  std::unique_ptr<BulletsList> bulletList;
  std::unique_ptr<BBoxList> bboxList;

  friend class NpcItem;
};

// The handle of an object or item body; empty when it has none.
class DynamicWorld::Item {
 public:
  Item() = default;
  Item(DynamicWorld* owner, std::unique_ptr<CollisionWorld::CollisionBody>&& obj, btCollisionShape* ownShape);
  Item(Item&& other) noexcept;
  Item& operator=(Item&& other) noexcept;
  ~Item();

  bool isEmpty() const { return obj == nullptr; }
  void setObjMatrix(const Vantor::Matrix4x4& m);
  // User index 2 tells what the user pointer is: 1 an item, 2 a usable object.
  void setItem(::Item* it);
  void setInteractive(Interactive* it);
  const btRigidBody* body() const { return obj.get(); }

 private:
  DynamicWorld* owner = nullptr;
  std::unique_ptr<btCollisionShape> shp;
  std::unique_ptr<CollisionWorld::CollisionBody> obj;
};

// The handle of a character's capsule; owns it.
class DynamicWorld::NpcItem {
 public:
  NpcItem() = default;
  NpcItem(DynamicWorld* owner, NpcBody* obj) : owner(owner), obj(obj) {}
  NpcItem(NpcItem&& other) noexcept;
  NpcItem& operator=(NpcItem&& other) noexcept;
  ~NpcItem();

  bool isEmpty() const { return obj == nullptr; }
  void setPosition(const Vantor::Vec3& pos);
  const Vantor::Vec3& position() const;
  void setRotation(float degrees);
  void setScale(const Vantor::Vec3&) {}
  void setEnable(bool e);
  void setUserPointer(void* p);
  Vantor::Vec3 center() const;
  float centerY() const;
  Vantor::Vec3 centerAsym() const;
  float groundOffset() const;

  MoveCode tryMove(const Vantor::Vec3& to, CollisionTest& out);
  bool testMove(const Vantor::Vec3& to, CollisionTest& out);
  bool testMove(const Vantor::Vec3& to, const Vantor::Vec3& from, CollisionTest& out);
  bool hasCollision() const;
  void debugDraw(DbgPainter& p) const;

  const NpcBody* body() const { return obj; }

 private:
  MoveCode implTryMove(const Vantor::Vec3& to, const Vantor::Vec3& from, CollisionTest& out);
  void place(const Vantor::Vec3& pos);
  void release();

  DynamicWorld* owner = nullptr;
  NpcBody* obj        = nullptr;

  friend class DynamicWorld;
};

// What a projectile's owner learns of its flight.
class DynamicWorld::BulletCallback {
 public:
  virtual ~BulletCallback() = default;
  virtual void onStop() {}
  virtual void onMove() {}
  virtual void onCollide(skarda::MaterialGroup) {}
  // Whether the projectile stops in the character.
  virtual bool onCollide(Npc&) { return true; }
};

// One flying arrow, bolt or spell. Lengths in centimetres, velocity in cm/ms.
struct DynamicWorld::BulletBody {
  static constexpr int32_t noSpell = 0x7fffffff;

  BulletBody(DynamicWorld* owner, BulletCallback* cb) : owner(owner), cb(cb) {}

  void setPosition(const Vantor::Vec3& p);
  void move(const Vantor::Vec3& p);
  void setDirection(const Vantor::Vec3& d);
  void setSpellId(int32_t s) { spl = s; }
  void setTargetRange(float t) { tgRange = t; }
  void addPathLen(float v) { totalL += v; }
  float pathLength() const { return totalL; }
  float speed() const { return dirL; }
  float targetRange() const { return tgRange; }
  const Vantor::Vec3& position() const { return pos; }
  const Vantor::Vec3& direction() const { return dir; }
  int32_t spellId() const { return spl; }
  int32_t hitCount() const { return hitCnt; }
  void addHit() { ++hitCnt; }
  bool isSpell() const { return spl != noSpell; }
  Vantor::Matrix4x4 matrix() const;

  DynamicWorld* owner = nullptr;
  BulletCallback* cb  = nullptr;
  Vantor::Vec3 pos;
  Vantor::Vec3 lastPos;
  Vantor::Vec3 dir;
  float dirL     = 0;
  float totalL   = 0;
  int32_t spl    = noSpell;
  int32_t hitCnt = 0;
  float tgRange  = 0;
};

// What a trigger box learns of a projectile striking it.
class DynamicWorld::BBoxCallback {
 public:
  virtual ~BBoxCallback() = default;
  virtual void onCollide(BulletBody&) {}
};

// A box that projectiles can strike; kept out of the collision world.
class DynamicWorld::BBoxBody {
 public:
  BBoxBody() = default;
  BBoxBody(DynamicWorld* owner, BBoxCallback* cb, const skarda::AxisAlignedBoundingBox& bbox);
  BBoxBody(BBoxBody&& other) noexcept;
  BBoxBody& operator=(BBoxBody&& other) noexcept;
  ~BBoxBody();

  bool isEmpty() const { return obj == nullptr; }
  BBoxCallback* callback() const { return cb; }
  const btRigidBody* body() const { return obj.get(); }

 private:
  DynamicWorld* owner = nullptr;
  BBoxCallback* cb    = nullptr;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btRigidBody> obj;

  friend class BBoxList;
};
