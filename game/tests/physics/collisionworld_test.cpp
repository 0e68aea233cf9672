/*
 * Checks CollisionWorld, the game's world on top of Bullet: ray casts, adding and freeing bodies,
 * capsule contacts, sub-steps and the life of dropped items. The game side speaks in centimetres
 * and milliseconds while Bullet works in metres, so shapes here are sized in metres and placed in
 * centimetres. A body lives as long as its handle, and freeing the handle takes it out of the
 * world. Items enter the simulation through setPhysicsEnable() and leave it once at rest or far
 * below the world, and the loops wait on that.
 */
#include "physicsscene.h"

#include <physics/collisionworld.h>
#include <world/objects/interactive.h>
#include <world/objects/item.h>

#include <graphics/bounds.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Vec3  = Vantor::Vec3;
using Group = skarda::MaterialGroup;

// Takes centimetres; the world converts when a body is added, so at(100, 200, 300) becomes the
// origin (1, 2, 3).
Vantor::Matrix4x4 at(float x, float y, float z) {
  auto m = Vantor::Matrix4x4::mkIdentity();
  m.translate(x, y, z);
  return m;
}

// Every object a ray passes, with its fraction.
struct AllHits : btCollisionWorld::RayResultCallback {
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
    hits.emplace_back(r.m_collisionObject->getUserIndex(), r.m_hitFraction);
    return m_closestHitFraction;
  }
  std::vector<std::pair<int, float>> hits;
};

// Counts how often the broadphase offers an object to the callback, whether or not the ray then
// hits its shape. The count is mutable because needsCollision() is const.
struct CountingCallback : btCollisionWorld::ClosestRayResultCallback {
  CountingCallback() : ClosestRayResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    ++asked;
    return ClosestRayResultCallback::needsCollision(p);
  }
  mutable int asked = 0;
};

TEST(CollisionWorld, OwnRayWalkFindsWhatTheStockBroadphaseFinds) {
  CollisionWorld own;
  // A plain Bullet world holding the same objects serves as the reference for the own ray walk.
  btDefaultCollisionConfiguration conf;
  btCollisionDispatcher disp(&conf);
  btDbvtBroadphase broad;
  btCollisionWorld stock(&disp, &broad, &conf);

  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  btSphereShape ball(0.3f);
  // Declared after both worlds and the shapes, so the bodies are destroyed first, while what they
  // refer to still exists.
  std::vector<std::unique_ptr<CollisionWorld::CollisionBody>> bodies;
  std::vector<std::unique_ptr<btCollisionObject>> copies;
  // A row of static boxes and a row of simulated balls above them, each object numbered.
  for (int i = 0; i < 12; ++i) {
    // Odd numbers are balls at y = 100, even ones boxes at y = 0. Number 4, for example, is a box
    // at x = 600, z = 40.
    const bool dynamic = i % 2 == 1;
    auto tr            = at(float(i) * 150.f, dynamic ? 100.f : 0.f, float(i % 3) * 40.f);
    std::unique_ptr<CollisionWorld::CollisionBody> b;
    if (dynamic)
      b = own.addDynamicBody(ball, tr, 0.5f, 1);
    else
      b = own.addCollisionBody(box, tr, 0.5f);
    b->setUserIndex(i);
    auto c = std::make_unique<btCollisionObject>();
    c->setCollisionShape(dynamic ? static_cast<btCollisionShape*>(&ball) : &box);
    // Taken from the body, already in metres, so both worlds hold identical positions and the
    // fractions can be compared exactly.
    c->setWorldTransform(b->getWorldTransform());
    c->setUserIndex(i);
    stock.addCollisionObject(c.get());
    bodies.push_back(std::move(b));
    copies.push_back(std::move(c));
  }
  // No tick runs before the rays, so the balls stay where their copies are.
  own.updateAabbs();
  stock.updateAabbs();

  // Rays along an axis have zero direction components, the special case of a box test. The 1 cm
  // ray at y = z = 1000 is far from every object and must find nothing in either world.
  const std::pair<Vec3, Vec3> rays[] = {
      {{-100, 0, 0}, {2000, 0, 0}},      {{-100, 100, 0}, {2000, 100, 40}}, {{0, 500, 0}, {0, -500, 0}},
      {{150, 500, 40}, {150, -500, 40}}, {{-100, 50, 0}, {2000, 50, 80}},   {{2000, 0, 0}, {-100, 100, 0}},
      {{0, 1000, 1000}, {0, 1001, 1000}}, {{300, 300, -300}, {1500, -300, 300}},
  };
  for (const auto& [from, to] : rays) {
    SCOPED_TRACE(testing::Message() << from.x << "," << from.y << "," << from.z << " -> " << to.x << "," << to.y);
    AllHits a, b;
    own.rayCast(from, to, a);
    stock.rayTest(CollisionWorld::toMeters(from), CollisionWorld::toMeters(to), b);
    // Each broadphase visits objects in its own order, so the hits are sorted by number before
    // comparing.
    std::sort(a.hits.begin(), a.hits.end());
    std::sort(b.hits.begin(), b.hits.end());
    EXPECT_EQ(a.hits, b.hits);
  }
  // Bullet's world keeps plain pointers and touches its objects when destroyed, and the copies are
  // freed before it, so they must be taken out here.
  for (auto& c : copies) stock.removeCollisionObject(c.get());
}

TEST(CollisionWorld, RayBetweenOnePointTestsNothing) {
  CollisionWorld w;
  btBoxShape box(btVector3(1, 1, 1));
  auto b = w.addCollisionBody(box, at(0, 0, 0), 0.5f);
  CountingCallback cb;
  // A ray of no length has no direction to walk along, so it must return before asking about the
  // box that encloses it.
  w.rayCast({0, 0, 0}, {0, 0, 0}, cb);
  EXPECT_EQ(cb.asked, 0);
  w.rayCast({0, 0, 0}, {0, 1, 0}, cb);
  EXPECT_GT(cb.asked, 0);
}

TEST(CollisionWorld, BodiesComeInAsTheWorldNeedsThemAndLeaveWhenFreed) {
  CollisionWorld w;
  EXPECT_EQ(w.getGravity(), btVector3(0, -9.8f, 0));
  btBoxShape box(btVector3(1, 1, 1));

  auto fixed = w.addCollisionBody(box, at(100, 200, 300), 0.3f);
  EXPECT_TRUE(fixed->isStaticObject());
  EXPECT_EQ(fixed->getCollisionFlags(), btCollisionObject::CF_STATIC_OBJECT);
  // Bullet's static group is 2, and the mask is all bits but that one: -1 ^ 2 = -3, so static
  // bodies are not paired with each other.
  EXPECT_EQ(fixed->getBroadphaseHandle()->m_collisionFilterGroup, 2);
  EXPECT_EQ(fixed->getBroadphaseHandle()->m_collisionFilterMask, -3);
  EXPECT_EQ(fixed->getWorldTransform().getOrigin(), btVector3(1, 2, 3));
  EXPECT_FLOAT_EQ(fixed->getFriction(), 0.3f);
  // Its box is there at once, before any refresh.
  EXPECT_NEAR(fixed->getBroadphaseHandle()->m_aabbMin.x(), 0.f, 0.1f);

  struct Case {
    float mass, expect;
  };
  // A mass of zero would make the body static in Bullet, so zero and negative masses become 1,
  // while 2.5 is kept.
  for (const auto& c : {Case{0, 1}, Case{-3, 1}, Case{2.5f, 2.5f}}) {
    SCOPED_TRACE(c.mass);
    auto d = w.addDynamicBody(box, at(0, 500, 0), 0.6f, c.mass);
    EXPECT_FLOAT_EQ(d->mass, c.expect);
    EXPECT_FLOAT_EQ(1.f / d->getInvMass(), c.expect);
    EXPECT_EQ(d->getActivationState(), ACTIVE_TAG);
    // Bullet sweeps a sphere of this radius along the path once a step moves the body further than
    // the threshold below, which keeps small, fast items from tunnelling through thin ground.
    EXPECT_FLOAT_EQ(d->getCcdSweptSphereRadius(), 0.1f);
    EXPECT_FLOAT_EQ(d->getCcdMotionThreshold(), 0.005f);
    EXPECT_EQ(w.dynamicBodies(), 1u);
    EXPECT_EQ(w.getNumCollisionObjects(), 2);
    // Clears the stale mark first, so that finding it set after the reset proves that the removal
    // set it.
    w.updateAabbs();
    EXPECT_FALSE(w.aabbsStale());
    d.reset();
    EXPECT_EQ(w.dynamicBodies(), 0u);
    EXPECT_EQ(w.getNumCollisionObjects(), 1);
    EXPECT_TRUE(w.aabbsStale());
  }
  w.updateAabbs();
  fixed.reset();
  EXPECT_EQ(w.getNumCollisionObjects(), 0);
  EXPECT_TRUE(w.aabbsStale());
}

TEST(CollisionWorld, CapsuleContactSeesLandscapeAndObjectsOnly) {
  PhysicsScene scene(game_kit::physics::stoneFloor());
  auto& w = scene->collisionWorld();
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  Interactive mob;
  struct Other {
    int category;
    bool touches;
  };
  const Other others[] = {{DynamicWorld::C_Object, true},
                          {DynamicWorld::C_Water, false},
                          {DynamicWorld::C_Ghost, false},
                          {DynamicWorld::C_Item, false}};
  // Its height is 0.6 + 2 * 0.3 = 1.2 m, so it reaches 0.6 m above and below its centre.
  btCapsuleShape capsule(0.3f, 0.6f);
  btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &capsule));
  body.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);

  for (const auto& o : others) {
    SCOPED_TRACE(o.category);
    // Freed at the end of each round, so only one category stands at this place at a time.
    auto obj = w.addCollisionBody(box, at(0, 500, 0), 0.5f);
    obj->setUserIndex(o.category);
    obj->setUserPointer(&mob);
    // Beside the box, well above the floor.
    btTransform tr;
    tr.setIdentity();
    // The capsule's side is at 0.7 - 0.3 = 0.4 m and the box ends at 0.5 m, an overlap of 10 cm
    // along x.
    tr.setOrigin(btVector3(0.7f, 5, 0));
    body.setWorldTransform(tr);
    Vec3 n{7, 7, 7};
    // A marker address that is compared but never dereferenced. Together with the sevens it shows
    // that a miss leaves both outputs as they were.
    Interactive* vob = reinterpret_cast<Interactive*>(&n);
    EXPECT_EQ(w.hasCollision(body, n, vob), o.touches);
    if (o.touches) {
      EXPECT_NEAR(n.x, 1.f, 1e-3f);
      EXPECT_EQ(vob, &mob);
    } else {
      EXPECT_EQ(n.x, 7.f);
      EXPECT_EQ(vob, reinterpret_cast<Interactive*>(&n));
    }
  }
  // Sunk into the floor: pushed up, and no object.
  btTransform tr;
  tr.setIdentity();
  // With its centre at 0.5 m the capsule's lower end is at -0.1 m, 10 cm inside the floor.
  tr.setOrigin(btVector3(3, 0.5f, 3));
  body.setWorldTransform(tr);
  Vec3 n;
  // Starts out non-null to show that a landscape contact clears it.
  Interactive* vob = &mob;
  EXPECT_TRUE(w.hasCollision(body, n, vob));
  EXPECT_NEAR(n.y, 1.f, 1e-3f);
  EXPECT_EQ(vob, nullptr);
}

TEST(CollisionWorld, RestRulesFollowTheLibrarysSleepingSwitches) {
  // These are Bullet's process-wide switches, so they are put back at the end for the tests that
  // follow.
  const bool wasDisabled = gDisableDeactivation;
  const float wasTime    = gDeactivationTime;
  struct Case {
    const char* name;
    bool globalOff;
    float globalTime;
    int state;
    float timer;
    bool rests;
  };
  // Two limits are at work: the library's time and a fixed 3 s. An active body must pass both, so
  // with a library time of 2 a timer of 2.5 is not enough but 3.5 is. A body that wants
  // deactivation needs only the 3 s, even with the library's time at 10.
  const Case cases[] = {
      {"island sleeping", false, 2, ISLAND_SLEEPING, 0, true},
      {"active, timer short", false, 2, ACTIVE_TAG, 1, false},
      {"active, timer past both", false, 2, ACTIVE_TAG, 3.5f, true},
      {"active, past the library's time only", false, 2, ACTIVE_TAG, 2.5f, false},
      {"wants deactivation, under 3 s", false, 2, WANTS_DEACTIVATION, 2.9f, false},
      {"wants deactivation, over 3 s", false, 10, WANTS_DEACTIVATION, 3.1f, true},
      {"simulation disabled past the library's time", false, 2, DISABLE_SIMULATION, 2.5f, true},
      {"fixed base past the library's time", false, 2, 6, 2.5f, true},
      {"deactivation disabled on the body", false, 2, DISABLE_DEACTIVATION, 100, false},
      {"sleeping switched off globally", true, 2, ISLAND_SLEEPING, 100, false},
      {"no deactivation time", false, 0, ISLAND_SLEEPING, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gDisableDeactivation = c.globalOff;
    gDeactivationTime    = c.globalTime;
    EXPECT_EQ(CollisionWorld::isAtRest(c.state, c.timer), c.rests);
  }
  gDisableDeactivation = wasDisabled;
  gDeactivationTime    = wasTime;
}

// Bullet calls this once per sub-step; the counter arrives as the world's user info, set together
// with the callback.
void countTick(btDynamicsWorld* w, btScalar) {
  ++*static_cast<int*>(w->getWorldUserInfo());
}

TEST(CollisionWorld, StepsOnlyWithSimulatedItemsAndAtMostTwoSubSteps) {
  PhysicsScene scene(game_kit::physics::stoneFloor());
  auto& w   = scene->collisionWorld();
  int ticks = 0;
  w.setInternalTickCallback(countTick, &ticks);
  // With no simulated item even a whole second costs no sub-step.
  for (const uint64_t dt : {16u, 50u, 1000u}) w.tick(dt);
  EXPECT_EQ(ticks, 0);

  Item item(scene.world, size_t(-1), Item::T_World);
  item.setObjMatrix(at(0, 300, 0));
  Bounds box;
  box.bbox[0] = {-10, -10, -10};
  box.bbox[1] = {10, 10, 10};
  item.setPhysicsEnable(*scene, box, Group::WOOD);
  struct Case {
    uint64_t dt;
    int steps;
  };
  for (const auto& c : {Case{50, 2}, Case{1000, 2}}) {
    ticks = 0;
    w.tick(c.dt);
    EXPECT_EQ(ticks, c.steps);
  }
  // The item follows its body, in centimetres.
  EXPECT_LT(item.position().y, 300.f);
  // One second of free fall would be about 490 cm. Having fallen less than 100 cm shows that time
  // beyond the two sub-steps is dropped and not caught up.
  EXPECT_GT(item.position().y, 200.f);
}

struct Hit {
  Item* item;
  Group group;
  float impulse, mass;
};

TEST(CollisionWorld, ItemLandingOnTheGroundReportsItsSurfaceThenComesToRest) {
  game_kit::physics::SceneBuilder b;
  const auto earth = b.material(Group::EARTH);
  const auto stone = b.material(Group::STONE);
  // The ground is split at x = 0. The item falls at x = 500, so the stone half must be reported,
  // neither the earth nor the item's own metal.
  b.floor(earth, -1000, -1000, 0, 1000, 0);
  b.floor(stone, 0, -1000, 1000, 1000, 0);
  PhysicsScene scene(b.mesh());
  auto& w = scene->collisionWorld();
  std::vector<Hit> hits;
  w.setItemHitCallback([&](Item& it, Group g, float impulse, float mass) { hits.push_back({&it, g, impulse, mass}); });

  Item item(scene.world, size_t(-1), Item::T_World);
  item.setObjMatrix(at(500, 150, 0));
  Bounds box;
  box.bbox[0] = {-10, -10, -10};
  box.bbox[1] = {10, 10, 10};
  item.setPhysicsEnable(*scene, box, Group::METAL);
  int tick = 0;
  // The bound of 2000 ticks, 40 s of game time, keeps the test finite if the item never comes to
  // rest.
  for (; tick < 2000 && item.isPhysicsEnabled(); ++tick) w.tick(20);
  ASSERT_FALSE(hits.empty());
  for (const auto& h : hits) {
    EXPECT_EQ(h.item, &item);
    EXPECT_EQ(h.group, Group::STONE);
    // Impulse over mass is the change of speed in m/s; weaker contacts, such as those of an item
    // settling down, must not be reported.
    EXPECT_GE(h.impulse / h.mass, 0.9f);
  }
  // It lies on the floor and has left the simulation.
  EXPECT_FALSE(item.isPhysicsEnabled());
  EXPECT_LT(tick, 2000);
  EXPECT_NEAR(item.position().y, 15.f, 2.f);
  EXPECT_EQ(w.dynamicBodies(), 0u);
}

TEST(CollisionWorld, ItemFallingThroughAHoleLeavesTheSimulationFarBelowTheWorld) {
  PhysicsScene scene(game_kit::physics::floorWithHole());
  auto& w = scene->collisionWorld();
  std::vector<Hit> hits;
  w.setItemHitCallback([&](Item& it, Group g, float impulse, float mass) { hits.push_back({&it, g, impulse, mass}); });
  Item item(scene.world, size_t(-1), Item::T_World);
  item.setObjMatrix(at(0, 100, 0));
  Bounds box;
  box.bbox[0] = {-5, -5, -5};
  box.bbox[1] = {5, 5, 5};
  item.setPhysicsEnable(*scene, box, Group::WOOD);
  float lowest = 0;
  for (int i = 0; i < 2000 && item.isPhysicsEnabled(); ++i) {
    w.tick(50);
    // Nothing stops the fall, so the last position is also the lowest.
    lowest = item.position().y;
  }
  EXPECT_FALSE(item.isPhysicsEnabled());
  EXPECT_TRUE(hits.empty());
  // Given up only once more than 100 m below the world's lowest point.
  EXPECT_LT(lowest, -10000.f);
  // After 100 m of fall the speed is about 44 m/s, at most 2.2 m in a 50 ms tick, so an item
  // dropped promptly stays well within these 10 m.
  EXPECT_GT(lowest, -11000.f);
}

}  // namespace
