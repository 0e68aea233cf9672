#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/material.h>

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Interactive;
class Item;

static_assert(sizeof(btScalar) == 4, "the physics of a level runs in single precision");

// The dynamics world of one level. Outside it everything is in centimetres, inside in metres; the
// two conversions below are the only ones. Holds the static bodies of the landscape and objects and
// the simulated bodies of dropped items; character capsules, projectiles and trigger boxes are kept
// by the facade and never reach the library's broadphase.
class CollisionWorld : public btDiscreteDynamicsWorld {
 public:
  class Broadphase;
  class CollisionBody;
  class DynamicBody;

  struct ContructInfo {
    ContructInfo();
    ContructInfo(ContructInfo&&) noexcept            = default;
    ContructInfo& operator=(ContructInfo&&) noexcept = default;
    ~ContructInfo();

    std::unique_ptr<btDefaultCollisionConfiguration> conf;
    std::unique_ptr<btCollisionDispatcher> disp;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<Broadphase> broad;
  };

  using HitItemFn = std::function<void(Item&, skarda::MaterialGroup, float impulse, float mass)>;

  CollisionWorld();
  explicit CollisionWorld(ContructInfo ci);
  CollisionWorld(const CollisionWorld&)            = delete;
  CollisionWorld& operator=(const CollisionWorld&) = delete;
  ~CollisionWorld() override;

  static float toMeters(float v) { return v * 0.01f; }
  static btVector3 toMeters(const Vantor::Vec3& v) { return btVector3(v.x * 0.01f, v.y * 0.01f, v.z * 0.01f); }
  static Vantor::Vec3 toCentimeters(const btVector3& v) { return {v.x() * 100.f, v.y() * 100.f, v.z() * 100.f}; }

  void setBBox(const btVector3& min, const btVector3& max);
  const btVector3* bBox() const { return bbox; }
  void setItemHitCallback(HitItemFn fn);

  // Marks every box stale; the next query or step refreshes them.
  void touchAabbs() { ++aabbChanged; }
  void updateAabbs() override;
  // No kinematic bodies live here, so the per-step pass over every body is skipped.
  void saveKinematicState(btScalar timeStep) override;

  std::unique_ptr<CollisionBody> addCollisionBody(btCollisionShape& shape, const Vantor::Matrix4x4& tr,
                                                  float friction);
  std::unique_ptr<DynamicBody> addDynamicBody(btCollisionShape& shape, const Vantor::Matrix4x4& tr,
                                              float friction, float mass);

  // A ray between identical points tests nothing.
  void rayCast(const Vantor::Vec3& from, const Vantor::Vec3& to, RayResultCallback& cb) const;
  // Whether the body touches landscape or an object; on contact normal is the averaged push-out
  // direction and vob the usable object touched last (or null). Nothing changes without contact.
  bool hasCollision(btRigidBody& body, Vantor::Vec3& normal, Interactive*& vob);

  void tick(uint64_t dt);
  // Moves the body by its velocity over step and keeps the move only when it touches nothing.
  bool tick(float step, btRigidBody& body);

  // Whether a simulated item of this activation state and deactivation timer has come to rest,
  // under the library's global sleeping switches.
  static bool isAtRest(int activationState, float deactivationTime);

  static void setTransform(btCollisionObject& obj, const Vantor::Matrix4x4& tr);
  static btTransform toTransform(const Vantor::Matrix4x4& tr);
  static Vantor::Matrix4x4 toMatrix(const btTransform& tr);

  size_t dynamicBodies() const { return rigid.size(); }
  bool aabbsStale() const { return aabbChanged != 0; }

 private:
  void reportItemHits();
  static int partAt(const btCollisionObject& land, const btManifoldPoint& pt, bool landIsB);
  void removeBody(CollisionBody& body);

  std::unique_ptr<btDefaultCollisionConfiguration> conf;
  std::unique_ptr<btCollisionDispatcher> disp;
  std::unique_ptr<Broadphase> broad;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;

  HitItemFn hitItem;
  std::vector<btRigidBody*> rigid;
  btVector3 gravity = btVector3(0, -9.8f, 0);
  btVector3 bbox[2] = {btVector3(0, 0, 0), btVector3(0, 0, 0)};
  uint32_t aabbChanged = 0;

  friend class CollisionBody;
};

// The broadphase tree with a ray walk that reuses one stack for every ray of a frame.
class CollisionWorld::Broadphase : public btDbvtBroadphase {
 public:
  Broadphase();
  ~Broadphase() override;

  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
               const btVector3& aabbMin = btVector3(0, 0, 0),
               const btVector3& aabbMax = btVector3(0, 0, 0)) override;

 private:
  struct BroadphaseRayTester : btDbvt::ICollide {
    explicit BroadphaseRayTester(btBroadphaseRayCallback& cb) : m_rayCallback(cb) {}
    void Process(const btDbvtNode* leaf) override;
    btBroadphaseRayCallback& m_rayCallback;
  };

  btAlignedObjectArray<const btDbvtNode*> rayTestStk;
};

// A body that knows its world and leaves it when destroyed.
class CollisionWorld::CollisionBody : public btRigidBody {
 public:
  CollisionBody(const btRigidBodyConstructionInfo& ci, CollisionWorld& owner);
  CollisionBody(const CollisionBody&)            = delete;
  CollisionBody& operator=(const CollisionBody&) = delete;
  ~CollisionBody() override;

 private:
  CollisionWorld& owner;
};

// A simulated item body; remembers the mass it was made with.
class CollisionWorld::DynamicBody : public CollisionWorld::CollisionBody {
 public:
  DynamicBody(const btRigidBodyConstructionInfo& ci, CollisionWorld& owner, float mass);
  const float mass;
};
