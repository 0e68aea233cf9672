/*
 * Checks projectiles in the dynamic world: how one tick moves them, in which order their callbacks
 * fire and how long a body stays valid. The tests that need the call order attach a
 * RecordingBullet, set position and direction, run tick() or a character's tryMove(), and compare
 * the recorded strings with the expected list. Positions are in centimetres and times in
 * milliseconds, so a direction is a velocity: {1, 0, 0} over 100 ms covers 100 cm. A body made by
 * bulletObj() belongs to the world until deleteObj() takes it out.
 */
#include "physicsscene.h"

#include <physics/bboxlist.h>
#include <world/objects/npc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Vec3  = Vantor::Vec3;
using Group = skarda::MaterialGroup;
namespace scenes = game_kit::physics;

// Writes down every call in order.
struct RecordingBullet : DynamicWorld::BulletCallback {
  void onStop() override { calls.push_back("stop"); }
  void onMove() override { calls.push_back("move"); }
  void onCollide(Group g) override { calls.push_back("world " + std::to_string(int(g))); }
  bool onCollide(Npc&) override {
    calls.push_back("npc");
    return stopInNpc;
  }
  std::vector<std::string> calls;
  // The answer to a character hit: true ends the flight, so "stop" follows "npc"; false lets the
  // projectile fly on and only "move" follows.
  bool stopInNpc = true;
};

struct RecordingBox : DynamicWorld::BBoxCallback {
  void onCollide(DynamicWorld::BulletBody& b) override { hits.push_back(&b); }
  // The pointers serve to compare identity, so a test can tell which projectile touched the box.
  std::vector<DynamicWorld::BulletBody*> hits;
};

// The entry RecordingBullet writes for a floor hit, built from the enum in the same way so that
// both sides follow its numbering.
std::string stone() {
  return "world " + std::to_string(int(Group::STONE));
}

// A stone floor and a wooden wall facing -x at x = 500.
skarda::Mesh range() {
  // The two surfaces need different groups: the recorded number tells which one was hit, and an
  // arrow sticks in wood but glances off stone.
  scenes::SceneBuilder b;
  const auto st = b.material(Group::STONE);
  const auto wd = b.material(Group::WOOD);
  b.floor(st, -2000, -2000, 2000, 2000, 0);
  b.wallX(wd, 500, -2000, 0, 2000, 1000, true);
  return b.mesh();
}

TEST(PhysicsBullets, BodiesStayWhereTheyAreUntilDeleted) {
  PhysicsScene scene(range());
  RecordingBullet cb;
  auto* a = scene->bulletObj(&cb);
  auto* b = scene->bulletObj(nullptr);
  EXPECT_FALSE(a->isSpell());
  EXPECT_EQ(a->spellId(), 0x7fffffff);
  EXPECT_EQ(a->hitCount(), 0);
  EXPECT_EQ(a->pathLength(), 0.f);
  DynamicWorld::BulletBody stranger(nullptr, nullptr);
  // Deleting a body the world did not make, or null, must leave the bodies it holds untouched.
  scene->deleteObj(&stranger);
  scene->deleteObj(nullptr);
  // Callers keep raw pointers, so adding many more bodies must not move the earlier ones in
  // memory.
  for (int i = 0; i < 50; ++i) scene->bulletObj(nullptr);
  EXPECT_EQ(a->cb, &cb);  // still the same body
  scene->deleteObj(a);
  b->setPosition({1, 2, 3});
  EXPECT_EQ(b->position(), (Vec3{1, 2, 3}));
}

TEST(PhysicsBullets, OneFlightStep) {
  struct Case {
    const char* name;
    int32_t spell;
    Vec3 pos, dir;
    uint64_t dt;
    int32_t hitsBefore;
    float pathBefore;
    std::vector<std::string> calls;
    Vec3 endPos;
    int32_t hitsAfter;
  };
  const float g = DynamicWorld::gravity;
  // Expected ends follow from pos + dir * dt, less g * dt² for an arrow. The wood case would fly
  // 300 cm from x = 400 but meets the wall after 100, so a third of the step and a third of the
  // drop remain. In the last case 9995 + 1 * 10 = 10005 passes the limit of 10000, yet the step is
  // still flown to its end.
  const Case cases[] = {
      {"an arrow drops by the full g dt²", DynamicWorld::BulletBody::noSpell, {0, 500, 0}, {1, 0, 0}, 100, 0, 0,
       {"move"}, {100, 500 - g * 100 * 100, 0}, 0},
      {"a spell flies straight", 7, {0, 500, 0}, {1, 0, 0}, 100, 0, 0, {"move"}, {100, 500, 0}, 0},
      {"a spell stops where it was", 7, {0, 50, 0}, {0, -1, 0}, 100, 0, 0, {stone(), "stop", "move"}, {0, 50, 0}, 0},
      {"an arrow sticks in wood", DynamicWorld::BulletBody::noSpell, {400, 100, 0}, {3, 0, 0}, 100, 0, 0,
       {"world " + std::to_string(int(Group::WOOD)), "stop", "move"}, {500, 100 - g * 100 * 100 * (1.f / 3.f), 0},
       1},
      {"an arrow glances off stone", DynamicWorld::BulletBody::noSpell, {0, 30, 0}, {2, -1, 0}, 60, 0, 0,
       {stone(), "move"}, {0, 0, 0}, 1},
      {"a slow arrow comes to lie on stone", DynamicWorld::BulletBody::noSpell, {0, 0.05f, 0}, {0.001f, 0, 0}, 10,
       0, 0, {"move"}, {0, 0, 0}, 0},
      {"the fourth hit stops it", DynamicWorld::BulletBody::noSpell, {0, 30, 0}, {2, -1, 0}, 60, 3, 0,
       {stone(), "stop", "move"}, {0, 0, 0}, 4},
      {"past 10000 cm it stops", DynamicWorld::BulletBody::noSpell, {0, 5000, 0}, {1, 0, 0}, 10, 0, 9995,
       {"stop", "move"}, {10, 5000 - g * 100, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsScene scene(range());
    RecordingBullet cb;
    auto* b = scene->bulletObj(&cb);
    b->setSpellId(c.spell);
    b->setPosition(c.pos);
    b->setDirection(c.dir);
    // Earlier hits are put on the counter by hand, so with hitsBefore = 3 the bounce inside the
    // tick is the fourth.
    for (int i = 0; i < c.hitsBefore; ++i) b->addHit();
    b->addPathLen(c.pathBefore);
    // Read before the tick, because a ricochet changes the speed and is measured against the old
    // value.
    const float speed = b->speed();
    scene->tick(c.dt);
    EXPECT_EQ(cb.calls, c.calls);
    EXPECT_EQ(b->hitCount(), c.hitsAfter);
    // Only the two ricochet cases come here, and their endPos is not used. The spell that meets
    // stone counts no hit, so it goes to the exact comparison below.
    if (c.hitsAfter > c.hitsBefore && c.calls.front() == stone()) {
      // A ricochet: half the speed, away from the floor, the path up to the hit added.
      EXPECT_NEAR(b->speed(), speed * 0.5f, 1e-4f);
      EXPECT_GT(b->direction().y, 0.f);
      EXPECT_NEAR(b->position().y, 0.f, 0.01f);
      EXPECT_GT(b->pathLength(), 0.f);
    } else {
      EXPECT_NEAR(b->position().x, c.endPos.x, 0.01f);
      EXPECT_NEAR(b->position().y, c.endPos.y, 0.01f);
      EXPECT_NEAR(b->position().z, c.endPos.z, 0.01f);
    }
    scene->deleteObj(b);
  }
}

TEST(PhysicsBullets, FreeFlightUpdatesSpeedAndPathInOrder) {
  PhysicsScene scene(range());
  auto* b = scene->bulletObj(nullptr);
  b->setPosition({0, 5000, 0});
  b->setDirection({3, 0, 0});
  scene->tick(10);
  // The path grows by the speed before the step, the drop bends the velocity after it.
  EXPECT_FLOAT_EQ(b->pathLength(), 30.f);
  EXPECT_FLOAT_EQ(b->direction().y, -DynamicWorld::gravity * 10);
  EXPECT_FLOAT_EQ(b->speed(), Vec3(3, -DynamicWorld::gravity * 10, 0).length());
  scene->deleteObj(b);
}

TEST(PhysicsBullets, TriggerBoxesComeFirstEvenBehindAWall) {
  PhysicsScene scene(range());
  RecordingBox near, behind, off;
  // Registered before the nearer box on purpose: distance along the flight would choose near, list
  // order chooses behind.
  auto a = scene->bboxObj(&behind, {{550, 50, -50}, {650, 150, 50}});
  auto b = scene->bboxObj(&near, {{100, 50, -50}, {200, 150, 50}});
  auto c = scene->bboxObj(&off, {{100, 500, -50}, {200, 600, 50}});
  RecordingBullet cb;
  auto* arrow = scene->bulletObj(&cb);
  // A spell does not drop, so in 1000 ms it sweeps the straight line y = 100 from x = 0 to 1000.
  // That crosses near, the wall at 500 and behind, while off begins only at y = 500.
  arrow->setSpellId(3);
  arrow->setPosition({0, 100, 0});
  arrow->setDirection({1, 0, 0});
  scene->tick(1000);
  // The first box in list order wins, although the wall stands between the arrow and it.
  EXPECT_EQ(behind.hits, (std::vector<DynamicWorld::BulletBody*>{arrow}));
  EXPECT_TRUE(near.hits.empty());
  EXPECT_TRUE(off.hits.empty());
  // The trigger does not swallow the shot: the wall's hit is still reported.
  EXPECT_EQ(cb.calls.front(), "world " + std::to_string(int(Group::WOOD)));

  // Moving a box keeps the list at the live one; freeing one keeps the order of the others.
  DynamicWorld::BBoxBody moved(std::move(a));
  DynamicWorld::BBoxBody gone(std::move(b));
  { DynamicWorld::BBoxBody drop(std::move(gone)); }
  RecordingBox fresh;
  auto d = scene->bboxObj(&fresh, {{100, 50, -50}, {200, 150, 50}});
  // The first tick ended at the wall, so the arrow is put back to sweep the same line again.
  arrow->setPosition({0, 100, 0});
  arrow->setDirection({1, 0, 0});
  scene->tick(1000);
  EXPECT_EQ(behind.hits.size(), 2u);
  EXPECT_TRUE(fresh.hits.empty());
  scene->deleteObj(arrow);

  // A box is not in the collision world: rays and contact tests pass through it.
  EXPECT_FALSE(scene->ray({150, 300, 0}, {150, 120, 0}).hasCol);
}

TEST(PhysicsBullets, CharactersAreStruckInFlightAndWhenTheyStepIntoTheArrow) {
  PhysicsScene scene(range());
  Npc npc(scene.world, size_t(-1), "");
  auto body = scene->ghostObj({-30, 0, -30}, {30, 180, 30});
  body.setUserPointer(&npc);
  // The 200 ms step from x = 0 ends exactly at the character's centre, so the hit falls inside the
  // step.
  body.setPosition({200, 0, 0});

  RecordingBullet cb;
  auto* arrow = scene->bulletObj(&cb);
  arrow->setSpellId(1);
  arrow->setPosition({0, 100, 0});
  arrow->setDirection({1, 0, 0});
  scene->tick(200);
  EXPECT_EQ(cb.calls, (std::vector<std::string>{"npc", "stop", "move"}));
  // It flew the whole step: the owner stops it.
  EXPECT_NEAR(arrow->position().x, 200, 1e-3f);

  RecordingBullet passing;
  passing.stopInNpc = false;
  auto* other = scene->bulletObj(&passing);
  other->setSpellId(1);
  other->setPosition({0, 100, 0});
  other->setDirection({1, 0, 0});
  cb.calls.clear();
  scene->tick(200);
  EXPECT_EQ(passing.calls, (std::vector<std::string>{"npc", "move"}));

  // The character steps into the segment a projectile flew last: struck without the projectile moving.
  scene->deleteObj(arrow);
  scene->deleteObj(other);
  RecordingBullet waiting;
  auto* still = scene->bulletObj(&waiting);
  still->setPosition({-500, 100, 500});
  // Sets up a flown stretch from x = -500 to -100 without a tick; move() itself reports nothing to
  // the callback.
  still->move({-100, 100, 500});
  DynamicWorld::CollisionTest out;
  // At x = -200 the character is within the stretch already flown, 100 cm behind the projectile.
  body.setPosition({-200, 0, 420});
  ASSERT_EQ(body.tryMove({-200, 0, 480}, out), DynamicWorld::MC_OK);
  EXPECT_TRUE(waiting.calls.empty());  // the segment lies behind the projectile, not ahead of it
  waiting.calls.clear();
  still->setPosition({-500, 100, 600});
  // Now the projectile ends at x = -300, so the character stepping to x = -250 is ahead of it and
  // is struck. No "move" is recorded, since no tick has run.
  still->move({-300, 100, 600});
  ASSERT_EQ(body.tryMove({-250, 0, 560}, out), DynamicWorld::MC_OK);
  EXPECT_EQ(waiting.calls, (std::vector<std::string>{"npc", "stop"}));
  scene->deleteObj(still);
}

TEST(PhysicsBullets, MatrixTurnsTheLocalAxisAlongTheFlight) {
  DynamicWorld::BulletBody b(nullptr, nullptr);
  b.setPosition({10, 20, 30});
  for (const Vec3 d : {Vec3{1, 0, 0}, Vec3{0, 0, 2}, Vec3{-1, 1, 0}, Vec3{0.3f, -0.5f, -0.8f}}) {
    SCOPED_TRACE(d.x);
    b.setDirection(d);
    const auto m = b.matrix();
    EXPECT_EQ(m.at(3, 0), 10.f);
    EXPECT_EQ(m.at(3, 1), 20.f);
    EXPECT_EQ(m.at(3, 2), 30.f);
    // The local axis is -x. With w = 0 the translation drops out and only the rotation is seen;
    // comparing with the unit vector also shows that the length of the direction, such as 2, adds
    // no scale.
    float x = -1, y = 0, z = 0, w = 0;
    m.project(x, y, z, w);
    const Vec3 u = Vec3::normalize(d);
    EXPECT_NEAR(x, u.x, 1e-5f);
    EXPECT_NEAR(y, u.y, 1e-5f);
    EXPECT_NEAR(z, u.z, 1e-5f);
  }
}

}  // namespace
