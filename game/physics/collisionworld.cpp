/*
 * Runs the rigid-body world of a level: it adds and removes bodies, casts rays, tests character
 * capsules and steps dropped items. Bodies belong to the caller through unique_ptr, while rigid
 * holds bare pointers to the simulated ones; a body's destructor calls removeBody, so bodies must
 * go before their world. A tick steps the simulation, reports hard landings, copies the poses to
 * the items and then ends the physics of those that rest or fell out. Removing a body marks the
 * boxes stale, and updateAabbs refreshes them when next needed.
 */
#include "collisionworld.h"

#include "physics/collisionpools.h"
#include "physics/dynamicworld.h"
#include "physics/physicvbo.h"
#include "world/objects/item.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

#include <cmath>

namespace {

// A character capsule touches landscape and objects only: water, ghosts and items are passed by.
struct CapsuleContactCallback : btCollisionWorld::ContactResultCallback {
  explicit CapsuleContactCallback(const btCollisionObject& self) : self(self) {
    // Acts as a default body (1) that meets default (1) and static (2) ones. Static bodies here
    // have group 2 and mask ~2, so both tests pass: 2 & 3 and 1 & ~2 are non-zero.
    m_collisionFilterGroup     = 1;
    m_collisionFilterMask      = 3;
    m_closestDistanceThreshold = 0;
  }

  // The category in the user index is checked before the filter bits, since dropped items share
  // the default group and the bits alone would let them through.
  bool needsCollision(btBroadphaseProxy* proxy0) const override {
    auto* obj = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    if (obj != nullptr) {
      const int cat = obj->getUserIndex();
      if (cat == DynamicWorld::C_Water || cat == DynamicWorld::C_Ghost || cat == DynamicWorld::C_Item) return false;
    }
    return ContactResultCallback::needsCollision(proxy0);
  }

  // Runs once per contact point, so a body touching at several points weighs more in the summed
  // normal. The last C_Object contact decides vob; its user pointer must be an Interactive or
  // null.
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* colObj0Wrap, int, int,
                           const btCollisionObjectWrapper* colObj1Wrap, int, int) override {
    // The normal on the other body points towards this one; it is reversed when this body is B.
    const btCollisionObject* other = colObj1Wrap->getCollisionObject();
    btVector3 n                    = cp.m_normalWorldOnB;
    if (other == &self) {
      other = colObj0Wrap->getCollisionObject();
      n     = -n;
    }
    normal += n;
    ++count;
    if (other->getUserIndex() == DynamicWorld::C_Object) vob = static_cast<Interactive*>(other->getUserPointer());
    return 0;
  }

  const btCollisionObject& self;
  btVector3 normal  = btVector3(0, 0, 0);
  size_t count      = 0;
  Interactive* vob  = nullptr;
};

}  // namespace

// The configuration comes first because the dispatcher is built on a pointer to it.
CollisionWorld::ContructInfo::ContructInfo() {
  conf   = CollisionPools::take();
  disp   = std::make_unique<btCollisionDispatcher>(conf.get());
  broad  = std::make_unique<Broadphase>();
  solver = std::make_unique<btSequentialImpulseConstraintSolver>();
}

CollisionWorld::ContructInfo::~ContructInfo() = default;

CollisionWorld::CollisionWorld() : CollisionWorld(ContructInfo()) {}

// The base takes the raw pointers before the members take ownership. Moving a unique_ptr leaves
// its object where it is, so the base's pointers stay valid.
CollisionWorld::CollisionWorld(ContructInfo ci)
    : btDiscreteDynamicsWorld(ci.disp.get(), ci.broad.get(), ci.solver.get(), ci.conf.get()),
      conf(std::move(ci.conf)),
      disp(std::move(ci.disp)),
      broad(std::move(ci.broad)),
      solver(std::move(ci.solver)) {
  setGravity(gravity);
}

CollisionWorld::~CollisionWorld() {
  rigid.clear();
  hitItem = nullptr;
  // The dispatcher and the broadphase that go after it never touch the configuration again.
  CollisionPools::giveBack(std::move(conf));
}

void CollisionWorld::setBBox(const btVector3& min, const btVector3& max) {
  bbox[0] = min;
  bbox[1] = max;
}

void CollisionWorld::setItemHitCallback(HitItemFn fn) {
  hitItem = std::move(fn);
}

// However many removals were marked since the last pass, one pass serves them all; with none
// marked the call costs a comparison.
void CollisionWorld::updateAabbs() {
  if (aabbChanged == 0) return;
  btDiscreteDynamicsWorld::updateAabbs();
  aabbChanged = 0;
}

void CollisionWorld::saveKinematicState(btScalar) {}

btTransform CollisionWorld::toTransform(const Vantor::Matrix4x4& tr) {
  // Columns hold the axes; the library's basis is given row by row.
  btMatrix3x3 basis(tr.at(0, 0), tr.at(1, 0), tr.at(2, 0),  //
                    tr.at(0, 1), tr.at(1, 1), tr.at(2, 1),  //
                    tr.at(0, 2), tr.at(1, 2), tr.at(2, 2));
  // Only the origin is scaled: 250 centimetres become 2.5 metres, while the axes pass unchanged.
  const btVector3 origin(tr.at(3, 0) * 0.01f, tr.at(3, 1) * 0.01f, tr.at(3, 2) * 0.01f);
  return btTransform(basis, origin);
}

Vantor::Matrix4x4 CollisionWorld::toMatrix(const btTransform& tr) {
  const auto& b = tr.getBasis();
  const auto& o = tr.getOrigin();
  return Vantor::Matrix4x4(b[0][0], b[0][1], b[0][2], o.x() * 100.f,  //
                           b[1][0], b[1][1], b[1][2], o.y() * 100.f,  //
                           b[2][0], b[2][1], b[2][2], o.z() * 100.f,  //
                           0, 0, 0, 1);
}

void CollisionWorld::setTransform(btCollisionObject& obj, const Vantor::Matrix4x4& tr) {
  obj.setWorldTransform(toTransform(tr));
}

// Makes an immovable body of mass 0 and enters it in the world. The shape is only referred to, so
// it must outlive the body.
std::unique_ptr<CollisionWorld::CollisionBody> CollisionWorld::addCollisionBody(btCollisionShape& shape,
                                                                               const Vantor::Matrix4x4& tr,
                                                                               float friction) {
  btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, &shape, btVector3(0, 0, 0));
  auto obj = std::make_unique<CollisionBody>(ci, *this);
  obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  setTransform(*obj, tr);
  obj->setFriction(friction);
  // The mask leaves out the static group, so static bodies are never paired with one another.
  addCollisionObject(obj.get(), btBroadphaseProxy::StaticFilter, ~btBroadphaseProxy::StaticFilter);
  updateSingleAabb(obj.get());
  return obj;
}

std::unique_ptr<CollisionWorld::DynamicBody> CollisionWorld::addDynamicBody(btCollisionShape& shape,
                                                                           const Vantor::Matrix4x4& tr,
                                                                           float friction, float mass) {
  // The library treats mass 0 as immovable, so an item without a usable mass gets 1 and still
  // falls.
  if (mass <= 0) mass = 1;
  btVector3 inertia(0, 0, 0);
  // Must come before the construction info, which takes the inertia by value.
  shape.calculateLocalInertia(mass, inertia);
  btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, &shape, inertia);
  auto obj = std::make_unique<DynamicBody>(ci, *this, mass);
  setTransform(*obj, tr);
  obj->setFriction(friction);
  obj->setActivationState(ACTIVE_TAG);
  // Small items can cross a thin triangle within one step. Motion beyond 0.005 m in a step is
  // therefore swept with a sphere of 0.1 m radius.
  obj->setCcdSweptSphereRadius(0.1f);
  obj->setCcdMotionThreshold(0.005f);
  addRigidBody(obj.get());
  updateSingleAabb(obj.get());
  rigid.push_back(obj.get());
  return obj;
}

// Called from the body's destructor, so it must cope with both kinds of body and leave no pointer
// behind in rigid.
void CollisionWorld::removeBody(CollisionBody& body) {
  if (body.isStaticObject()) {
    removeCollisionObject(&body);
  } else {
    removeRigidBody(&body);
    for (size_t i = 0; i < rigid.size(); ++i) {
      if (rigid[i] != &body) continue;
      // The last entry fills the gap, which changes the order: removing a from a, b, c leaves c,
      // b. The second loop of tick relies on this.
      rigid[i] = rigid.back();
      rigid.pop_back();
      break;
    }
  }
  touchAabbs();
}

void CollisionWorld::rayCast(const Vantor::Vec3& from, const Vantor::Vec3& to, RayResultCallback& cb) const {
  const btVector3 a = toMeters(from), b = toMeters(to);
  // A ray of no length has no direction for the library to normalise.
  if (a.x() == b.x() && a.y() == b.y() && a.z() == b.z()) return;
  rayTest(a, b, cb);
}

bool CollisionWorld::hasCollision(btRigidBody& body, Vantor::Vec3& normal, Interactive*& vob) {
  // The contact test finds its candidates through the broadphase boxes, so stale ones are
  // refreshed first.
  updateAabbs();
  CapsuleContactCallback cb(body);
  contactTest(&body, cb);
  if (cb.count == 0) return false;
  btVector3 n = cb.normal;
  // Opposite normals can cancel to zero, which cannot be normalised; the caller then gets a zero
  // normal although there is contact.
  if (n.x() != 0 || n.y() != 0 || n.z() != 0) n.normalize();
  normal = {n.x(), n.y(), n.z()};
  vob    = cb.vob;
  return true;
}

// Advances the items by dt milliseconds. The order matters: hits are read from the step's
// contacts, and an item gets its final pose before its physics may be ended.
void CollisionWorld::tick(uint64_t dt) {
  // Hits are events of a step: without one, the contacts of the last step would be told again on
  // every tick, long after the bodies that made them were gone.
  if (!rigid.empty()) {
    // At most two steps of 1/60 s are made per tick. With nothing carried over, 60 ms would need
    // three, so two are made and the third is dropped, which slows the items rather than the
    // frame.
    stepSimulation(float(dt) / 1000.f, 2, 1.f / 60.f);
    if (hitItem) reportItemHits();
  }

  for (auto* b : rigid) {
    auto* it = static_cast<Item*>(b->getUserPointer());
    if (it != nullptr) it->setObjMatrix(toMatrix(b->getWorldTransform()));
  }

  // Both values are in metres: an item is given up 100 m below the lower corner of the level's
  // box.
  const float floorY = bbox[0].y() - 100.f;
  for (size_t i = 0; i < rigid.size();) {
    auto* b  = rigid[i];
    auto* it = static_cast<Item*>(b->getUserPointer());
    if (it == nullptr) {
      ++i;
      continue;
    }
    const bool fell = b->getWorldTransform().getOrigin().y() < floorY;
    if (fell || isAtRest(b->getActivationState(), b->getDeactivationTime())) {
      // Ending the simulation destroys the body, which takes it out of the list.
      const size_t before = rigid.size();
      it->setPhysicsDisable();
      // Normally the list has shrunk and slot i holds the former last body, which is still to be
      // checked. If the body stayed, moving on keeps the loop from running forever.
      if (rigid.size() == before) ++i;
      continue;
    }
    ++i;
  }
}

bool CollisionWorld::isAtRest(int state, float timer) {
  if (state == DISABLE_DEACTIVATION || gDisableDeactivation || gDeactivationTime == 0.f) return false;
  if (state == ISLAND_SLEEPING) return true;
  if (state == WANTS_DEACTIVATION && timer > 3.f) return true;
  if (timer > gDeactivationTime && (timer > 3.f || state == DISABLE_SIMULATION || state == 6)) return true;
  return false;
}

// Reads the manifolds the last step left and tells hitItem about items that struck the landscape
// hard. The callback must be set, which tick checks.
void CollisionWorld::reportItemHits() {
  const int count = disp->getNumManifolds();
  for (int i = 0; i < count; ++i) {
    const btPersistentManifold* m = disp->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    // Either body of a manifold may be the item, so both ways round are tried. As the other one
    // must be landscape, a manifold gives at most one report.
    for (int side = 0; side < 2; ++side) {
      const btCollisionObject* self  = side == 0 ? m->getBody0() : m->getBody1();
      const btCollisionObject* other = side == 0 ? m->getBody1() : m->getBody0();
      if (self->getUserIndex() != DynamicWorld::C_Item) continue;
      auto* body = dynamic_cast<const DynamicBody*>(self);
      if (body == nullptr) continue;
      const btManifoldPoint& pt = m->getContactPoint(0);
      const float impulse       = pt.getAppliedImpulse();
      // The impulse is judged per unit of mass: 1.5 on a mass of 2 gives 0.75 and is ignored,
      // while 2 gives 1.0 and is reported.
      if (impulse / body->mass < 0.9f) continue;
      if (other->getUserIndex() != DynamicWorld::C_Landscape) continue;
      // Stays in force when the landscape's shape is not a triangle mesh over a PhysicVbo.
      skarda::MaterialGroup group = skarda::MaterialGroup::STONE;
      if (auto* shape = dynamic_cast<const btTriangleMeshShape*>(other->getCollisionShape())) {
        if (auto* vbo = dynamic_cast<const PhysicVbo*>(shape->getMeshInterface())) {
          // Part ids follow the bodies: with the item as body 0, the landscape's part is
          // m_partId1.
          int part = side == 0 ? pt.m_partId1 : pt.m_partId0;
          if (part < 0) part = partAt(*other, pt, side == 0);
          group = vbo->materialId(size_t(part));
        }
      }
      auto* it = static_cast<Item*>(self->getUserPointer());
      if (it == nullptr) continue;
      hitItem(*it, group, impulse, body->mass);
    }
  }
}

int CollisionWorld::partAt(const btCollisionObject& land, const btManifoldPoint& pt, bool landIsB) {
  // Contacts that the library predicts for a fast body (its swept sphere) do not carry the triangle
  // they came from, and lie up to that sphere's radius off the surface: the triangle is found again
  // by a short ray from the contact point into the landscape.
  struct PartCallback : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool inWorld) override {
      // Noted before the base class handles the hit; the library reports only hits nearer than the
      // last, so the final value belongs to the nearest triangle.
      if (r.m_localShapeInfo != nullptr) part = r.m_localShapeInfo->m_shapePart;
      return ClosestRayResultCallback::addSingleResult(r, inWorld);
    }
    int part = -1;
  };
  const btVector3 at = landIsB ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA();
  // The stored normal points from B to A, so it is turned when the landscape is A; n then leads
  // out of the surface.
  const btVector3 n  = landIsB ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
  // Starts 0.1 m outside and ends 0.5 m inside, so a contact point slightly off the surface on
  // either side still meets it.
  const btVector3 a = at + n * 0.1f, b = at - n * 0.5f;
  btTransform ta, tb;
  ta.setIdentity();
  tb.setIdentity();
  ta.setOrigin(a);
  tb.setOrigin(b);
  PartCallback cb(a, b);
  rayTestSingle(ta, tb, const_cast<btCollisionObject*>(&land), land.getCollisionShape(), land.getWorldTransform(),
                cb);
  return cb.part;
}

// Tries the whole move at once: there is no sliding and no partial step. Returns true when the
// move was kept; on contact the old transform and box are both restored.
bool CollisionWorld::tick(float step, btRigidBody& body) {
  const btTransform was = body.getWorldTransform();
  btTransform moved     = was;
  moved.setOrigin(was.getOrigin() + body.getLinearVelocity() * step);
  body.setWorldTransform(moved);
  updateSingleAabb(&body);
  Vantor::Vec3 n;
  Interactive* vob = nullptr;
  if (!hasCollision(body, n, vob)) return true;
  body.setWorldTransform(was);
  updateSingleAabb(&body);
  return false;
}

// Given no pair cache, the base class makes its own.
CollisionWorld::Broadphase::Broadphase() : btDbvtBroadphase(nullptr) {
  m_deferedcollide = true;
  rayTestStk.reserve(128);
}

CollisionWorld::Broadphase::~Broadphase() = default;

void CollisionWorld::Broadphase::BroadphaseRayTester::Process(const btDbvtNode* leaf) {
  m_rayCallback.process(static_cast<btBroadphaseProxy*>(leaf->data));
}

// Walks both trees, as the library keeps moving and settled proxies apart. The shared stack is in
// use during the walk, so rays must run one at a time and a callback must not start another.
void CollisionWorld::Broadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                                         btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
                                         const btVector3& aabbMax) {
  BroadphaseRayTester callback(rayCallback);
  for (auto& set : {&m_sets[0], &m_sets[1]}) {
    set->rayTestInternal(set->m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse, rayCallback.m_signs,
                         rayCallback.m_lambda_max, aabbMin, aabbMax, rayTestStk, callback);
  }
}

CollisionWorld::CollisionBody::CollisionBody(const btRigidBodyConstructionInfo& ci, CollisionWorld& owner)
    : btRigidBody(ci), owner(owner) {}

// Leaves the world while the btRigidBody part still exists, since removal reads its flags and
// broadphase handle.
CollisionWorld::CollisionBody::~CollisionBody() {
  owner.removeBody(*this);
}

CollisionWorld::DynamicBody::DynamicBody(const btRigidBodyConstructionInfo& ci, CollisionWorld& owner, float mass)
    : CollisionBody(ci, owner), mass(mass) {}
