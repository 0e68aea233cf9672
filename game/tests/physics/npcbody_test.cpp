/*
 * Tests the character bodies of DynamicWorld: how a bounding box becomes a capsule, how bodies
 * change between the moving and the resting list, and how stepped moves and rays find other
 * characters. A handle from ghostObj owns its body, and freeing the handle takes the body out of
 * its list. The scene's tick sorts the resting records by x and settles bodies that did not move
 * since the tick before. A freshly placed body therefore needs two ticks before it rests, which
 * several tests rely on.
 */
#include "physicsscene.h"

#include <physics/humshape.h>
#include <physics/npcbody.h>
#include <physics/npcbodylist.h>
#include <world/objects/npc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vec3 = Vantor::Vec3;
using NpcItem = DynamicWorld::NpcItem;
using MoveCode = DynamicWorld::MoveCode;
namespace scenes = game_kit::physics;

// A character box of 60 x 180 x 60 cm standing on its feet: capsule radius 30, no cylinder, so
// steps of 30 cm.
const Vec3 humanMin{-30, 0, -30}, humanMax{30, 180, 30};

// Around the centre (1, 2, 3) the box reaches 0.3 sideways and 0.3 + 0.5 up and down, as if the
// capsule stood upright. The comparison is exact, so even a small margin would fail.
TEST(NpcBody, CapsuleBoxIgnoresTurnAndMargin) {
  DynamicWorld::HumShape shape(0.3f, 1.0f);
  btTransform tr(btQuaternion(btVector3(1, 0, 1).normalized(), 0.7f), btVector3(1, 2, 3));
  btVector3 a, b;
  shape.getAabb(tr, a, b);
  EXPECT_EQ(a, btVector3(0.7f, 1.2f, 2.7f));
  EXPECT_EQ(b, btVector3(1.3f, 2.8f, 3.3f));
}

TEST(NpcBody, CapsuleSizedAndPlacedFromTheBox) {
  PhysicsScene scene(scenes::stoneFloor());
  struct Case {
    const char* name;
    Vec3 min, max;
    float radius, height, step, maxRXZ, maxRY, offset;
  };
  // The radius is half the narrower side, and the whole capsule is half as tall as the box: for
  // the human 30 + 2 x 30 = 90 of 180. In these rows the step equals the smaller of radius and
  // cylinder height, so 10 and not 20 for the box off centre. The offset is three quarters of the
  // box height plus 15. With min above max the capsule gets no size, yet maxRXZ and maxRY are
  // still filled.
  const Case cases[] = {
      {"a human", humanMin, humanMax, 30, 30, 30, 30, 180, 90 + 45 + 15},
      {"tall and thin", {-20, 0, -10}, {20, 400, 10}, 10, 180, 10, 20, 400, 200 + 100 + 15},
      {"off centre", {10, 0, -40}, {50, 100, 40}, 20, 10, 10, 50, 100, 50 + 25 + 15},
      {"no skeleton", {}, {}, 0, 0, 0, 0, 0, 15},
      {"min above max", {30, 180, 30}, {-30, 0, -30}, 0, 0, 0, 30, 180, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item       = scene->ghostObj(c.min, c.max);
    const auto* obj = item.body();
    ASSERT_NE(obj, nullptr);
    auto* shape = dynamic_cast<const DynamicWorld::HumShape*>(obj->getCollisionShape());
    ASSERT_NE(shape, nullptr);
    EXPECT_NEAR(shape->getRadius() * 100, c.radius, 1e-3f);
    EXPECT_NEAR(shape->getHalfHeight() * 200, c.height, 1e-3f);
    EXPECT_NEAR(obj->stepSz, c.step, 1e-4f);
    EXPECT_EQ(obj->maxRXZ, c.maxRXZ);
    EXPECT_EQ(obj->maxRY, c.maxRY);
    EXPECT_EQ(obj->getUserIndex(), DynamicWorld::C_Ghost);
    EXPECT_EQ(obj->getCollisionFlags(), btCollisionObject::CF_NO_CONTACT_RESPONSE);
    EXPECT_FLOAT_EQ(item.groundOffset(), c.offset);
    item.setPosition({100, 50, -20});
    const Vec3 centre = item.center();
    EXPECT_NEAR(centre.x, 100, 1e-3f);
    EXPECT_NEAR(centre.y, 50 + c.offset, 1e-2f);
    EXPECT_NEAR(centre.z, -20, 1e-3f);
  }
  // The items were freed in the loop, but the largest radii seen stay with the list.
  EXPECT_EQ(scene->npcBodies().maxRadiusXZ(), 50.f);
  EXPECT_EQ(scene->npcBodies().maxRadiusY(), 400.f);
}

TEST(NpcBody, HeadingTakesTheProductWithPiInDouble) {
  PhysicsScene scene(scenes::stoneFloor());
  auto item = scene->ghostObj(humanMin, humanMax);
  item.setRotation(0);
  EXPECT_EQ(item.body()->angle, -1.5707964f);
  for (const float deg : {90.f, 33.3f, 271.f, -45.f}) {
    item.setRotation(deg);
    // The rounding is part of the check: the product is formed in double, cut to float and then
    // divided in float. The comparison is exact, so another order of operations could differ in
    // the last bit.
    EXPECT_EQ(item.body()->angle, float(double(deg) * 3.14159265358979323846) / 180.f - 1.5707964f);
  }
  // The turned box centre follows the heading.
  auto off = scene->ghostObj({10, 0, -10}, {30, 100, 10});
  // 90 degrees gives an angle of 0, so the box centre at x = 20 stays on the x axis; 180 degrees
  // turns it onto z.
  off.setRotation(90);
  EXPECT_NEAR(off.centerAsym().x, 20, 1e-4f);
  off.setRotation(180);
  EXPECT_NEAR(off.centerAsym().z, 20, 1e-4f);
}

// Records without a body come out as null pointers, so a gap in the resting list can be expected
// in its place.
std::vector<const DynamicWorld::NpcBody*> bodiesOf(const std::vector<DynamicWorld::NpcBodyList::Record>& v) {
  std::vector<const DynamicWorld::NpcBody*> out;
  for (auto& r : v) out.push_back(r.body);
  return out;
}

TEST(NpcBody, ListsMoveBodiesBetweenMovingAndResting) {
  PhysicsScene scene(scenes::stoneFloor());
  const auto& list = scene->npcBodies();
  auto a = scene->ghostObj(humanMin, humanMax);
  auto b = scene->ghostObj(humanMin, humanMax);
  auto c = scene->ghostObj(humanMin, humanMax);
  const auto *A = a.body(), *B = b.body(), *C = c.body();
  using Bodies = std::vector<const DynamicWorld::NpcBody*>;

  struct Step {
    const char* name;
    std::function<void()> act;
    Bodies moving, resting;
  };
  // The steps build on each other, so their order matters. Once rested, the bodies lie at b 100, c
  // 200, a 300. Moving c to 150 keeps that order; moving b to 400 breaks it, and the next tick
  // sorts to c 150, a 300, b 400.
  const Step steps[] = {
      {"new bodies move", [] {}, {A, B, C}, {}},
      {"placed in the tick they were made", [&] {
         a.setPosition({300, 0, 0});
         b.setPosition({100, 0, 0});
         c.setPosition({200, 0, 0});
         scene->tick(0);
       }, {A, B, C}, {}},
      {"a tick without moves: they rest, sorted by x", [&] { scene->tick(0); }, {}, {B, C, A}},
      {"a move that keeps the order keeps the record", [&] { c.setPosition({150, 0, 0}); }, {}, {B, C, A}},
      {"even past a neighbour until the next tick sorts", [&] { b.setPosition({400, 0, 0}); }, {}, {B, C, A}},
      {"the tick sorts again", [&] { scene->tick(0); }, {}, {C, A, B}},
      {"a stored x equal to a neighbour's starts moving", [&] {
         // This puts a on the same stored x as c, 150. The next move of a then empties its resting
         // record and sends it to the moving list, instead of updating the record in place.
         a.setPosition({150, 0, 0});
         scene->tick(0);
         a.setPosition({160, 0, 0});
       }, {A}, {C, nullptr, B}},
      {"the empty record goes at the tick, the mover stays", [&] { scene->tick(0); }, {A}, {C, B}},
      {"and rests after a quiet tick", [&] { scene->tick(0); }, {}, {C, A, B}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    Bodies moving = bodiesOf(list.moving()), resting = bodiesOf(list.resting());
    // The order of the moving list is not under test, so both sides are sorted before the compare.
    // The resting list is compared as it stands, because bodies are expected there in order of x.
    std::sort(moving.begin(), moving.end());
    Bodies expect = s.moving;
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(moving, expect);
    EXPECT_EQ(resting, s.resting);
    for (size_t i = 0; i < list.resting().size(); ++i) {
      if (list.resting()[i].body != nullptr) {
        // frozen is the body's index in the resting list and must follow sorting and removal.
        EXPECT_EQ(list.resting()[i].body->frozen, i);
      }
    }
  }
}

TEST(NpcBody, FreeingAHandleKeepsTheRestingIndicesRight) {
  PhysicsScene scene(scenes::stoneFloor());
  const auto& list = scene->npcBodies();
  std::vector<NpcItem> items;
  for (int i = 0; i < 4; ++i) {
    items.push_back(scene->ghostObj(humanMin, humanMax));
    items.back().setPosition({float(i) * 100, 0, 0});
  }
  scene->tick(0);
  scene->tick(0);
  ASSERT_EQ(list.resting().size(), 4u);
  const auto* last = items[3].body();
  // Erasing shifts the later handles down, so the former items[3] is now items[2]. Its record
  // moves from index 3 to 2 as well, and frozen has to follow.
  items.erase(items.begin() + 1);
  ASSERT_EQ(list.resting().size(), 3u);
  EXPECT_EQ(list.resting()[2].body, last);
  EXPECT_EQ(last->frozen, 2u);
  // The body behind the freed one still finds its own record.
  items[2].setPosition({350, 0, 0});
  EXPECT_EQ(list.resting()[2].x, 350.f);
  EXPECT_TRUE(list.moving().empty());
  // A moving body leaves its list too.
  {
    auto extra = scene->ghostObj(humanMin, humanMax);
    EXPECT_EQ(list.moving().size(), 1u);
  }
  EXPECT_TRUE(list.moving().empty());
  EXPECT_EQ(list.resting().size(), 3u);
}

TEST(NpcBody, CharactersCollideByTheirTurnedBoxes) {
  PhysicsScene scene(scenes::stoneFloor());
  auto a = scene->ghostObj(humanMin, humanMax);
  auto b = scene->ghostObj(humanMin, humanMax);
  struct Case {
    const char* name;
    Vec3 at;
    float angle;
    bool hit;
    float depth;
  };
  // Two half widths of 30 need 60 between the centres. At 50 they overlap by 10, and depth is half
  // of that. At (45, 45) the boxes would overlap on both axes, but the distance of 63.6 exceeds
  // the two radii together. On the same spot there is no direction to push, and no hit is
  // reported.
  const Case cases[] = {
      {"side by side, overlapping 10", {50, 0, 0}, 0, true, 5},
      {"apart", {70, 0, 0}, 0, false, 0},
      {"beyond both radii in xz", {45, 0, 45}, 0, false, 0},
      {"one above the other", {0, 400, 0}, 0, false, 0},
      {"the same spot", {0, 0, 0}, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    a.setPosition({0, 0, 0});
    b.setPosition(c.at);
    Vec3 n;
    float depth = 0;
    EXPECT_EQ(DynamicWorld::NpcBodyList::hasCollision(*a.body(), *b.body(), n, depth), c.hit);
    EXPECT_NEAR(depth, c.depth, 1e-4f);
    if (c.hit) {
      EXPECT_LT(n.x, 0.f);  // pushed away from the other
    }
  }
  // A long box turned across the line between them reaches further.
  auto longA = scene->ghostObj({-80, 0, -10}, {80, 100, 10});
  auto longB = scene->ghostObj({-10, 0, -10}, {10, 100, 10});
  longA.setPosition({0, 0, 0});
  longB.setPosition({0, 0, 60});
  Vec3 n;
  float depth = 0;
  // longA is 160 by 20. Lying along x it covers 10 in z, which with longB's 10 falls short of the
  // 60 between them; along z it covers 80, and 80 + 10 exceeds 60.
  longA.setRotation(90);  // box x along the world's x
  EXPECT_FALSE(DynamicWorld::NpcBodyList::hasCollision(*longA.body(), *longB.body(), n, depth));
  longA.setRotation(180);  // box x along the world's z
  EXPECT_TRUE(DynamicWorld::NpcBodyList::hasCollision(*longA.body(), *longB.body(), n, depth));
}

struct MoveScene {
  // scene has to be declared before the characters: members are built in declaration order, and
  // both characters take scene.world.
  MoveScene() : scene(scenes::wallPair()), npc(scene.world, size_t(-1), ""), other(scene.world, size_t(-1), "") {}
  PhysicsScene scene;
  Npc npc, other;
};

TEST(NpcBody, SteppedMoves) {
  struct Case {
    const char* name;
    Vec3 start, to;
    bool blocker;
    Vec3 blockerAt;
    MoveCode code;
    Vec3 end;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Moves run in steps of at most 30. From x = -20 the stops are 10, 40 and 70; at 40 the body
  // would reach 70, past the wall at 50, so it ends at 10. A blocker at z = 100 allows the stop at
  // 30, 70 apart, but not 60, 40 apart. A body that already overlaps something may move away or
  // along it, but not deeper. 1e7 cm would take over 300000 steps and is refused.
  const Case cases[] = {
      {"under 2 cm on each axis", {0, 0, 0}, {1.9f, 1.9f, -1.9f}, false, {}, DynamicWorld::MC_Skip, {0, 0, 0}},
      {"a free move along the room", {0, 0, 0}, {0, 0, 300}, false, {}, DynamicWorld::MC_OK, {0, 0, 300}},
      {"a free move down", {0, 500, 0}, {0, 0, 0}, false, {}, DynamicWorld::MC_OK, {0, 0, 0}},
      {"up a long way in steps", {0, 0, 0}, {0, 400, 0}, false, {}, DynamicWorld::MC_OK, {0, 400, 0}},
      {"into the wall: the last free step", {-20, 0, 0}, {70, 0, 0}, false, {}, DynamicWorld::MC_Partial,
       {10, 0, 0}},
      {"blocked by a character mid-way", {0, 0, 0}, {0, 0, 90}, true, {0, 0, 100}, DynamicWorld::MC_Partial,
       {0, 0, 30}},
      {"blocked at the first step", {0, 0, 0}, {0, 0, 30}, true, {0, 0, 70}, DynamicWorld::MC_Fail, {0, 0, 0}},
      {"out of another character", {0, 0, 0}, {0, 0, -10}, true, {0, 0, 40}, DynamicWorld::MC_OK, {0, 0, -10}},
      {"deeper into another character", {0, 0, 0}, {0, 0, 10}, true, {0, 0, 40}, DynamicWorld::MC_Fail, {0, 0, 0}},
      {"along a wall it touches", {-35, 0, 0}, {-35, 0, 100}, false, {}, DynamicWorld::MC_OK, {-35, 0, 100}},
      {"not a number", {0, 0, 0}, {std::nanf(""), 0, 0}, false, {}, DynamicWorld::MC_Fail, {0, 0, 0}},
      {"infinitely far", {0, 0, 0}, {0, 0, inf}, false, {}, DynamicWorld::MC_Fail, {0, 0, 0}},
      {"more steps than a tick may take", {0, 0, 0}, {0, 0, 1e7f}, false, {}, DynamicWorld::MC_Fail, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MoveScene m;
    auto item = m.scene->ghostObj(humanMin, humanMax);
    item.setUserPointer(&m.npc);
    item.setPosition(c.start);
    DynamicWorld::NpcItem block;
    if (c.blocker) {
      block = m.scene->ghostObj(humanMin, humanMax);
      block.setUserPointer(&m.other);
      block.setPosition(c.blockerAt);
    }
    DynamicWorld::CollisionTest probe;
    // A probe has no lower limit: a tiny move is simply free.
    EXPECT_EQ(item.testMove(c.to, probe), c.code == DynamicWorld::MC_OK || c.code == DynamicWorld::MC_Skip);
    // The probe must leave no trace: position and centre are back at the start before the real
    // move below.
    EXPECT_EQ(item.position(), c.start);
    EXPECT_NEAR(item.center().y, c.start.y + item.groundOffset(), 1e-2f);

    DynamicWorld::CollisionTest out;
    EXPECT_EQ(item.tryMove(c.to, out), c.code);
    EXPECT_NEAR(item.position().x, c.end.x, 1e-3f);
    EXPECT_NEAR(item.position().y, c.end.y, 1e-3f);
    EXPECT_NEAR(item.position().z, c.end.z, 1e-3f);
    if (c.code == DynamicWorld::MC_Partial) {
      EXPECT_EQ(out.partial, item.position());
    }
    if (c.blocker && c.code != DynamicWorld::MC_OK) {
      EXPECT_EQ(out.npc, &m.other);
    }
  }
}

TEST(NpcBody, ABodyWithoutExtentNeverDivides) {
  PhysicsScene scene(scenes::stoneFloor());
  auto item = scene->ghostObj(nullptr);
  item.setPosition({0, 0, 0});
  DynamicWorld::CollisionTest out;
  // MC_OK does not mean that the body arrived: without extent the sideways move leaves it in
  // place, while the move straight down is carried out.
  EXPECT_EQ(item.tryMove({0, 0, 500}, out), DynamicWorld::MC_OK);
  EXPECT_EQ(item.position(), Vec3{});
  EXPECT_EQ(item.tryMove({0, -500, 0}, out), DynamicWorld::MC_OK);
  EXPECT_EQ(item.position(), (Vec3{0, -500, 0}));

  DynamicWorld::NpcItem none;
  // A handle without a body must cope with these calls: they fail, return false or give a zero
  // centre.
  EXPECT_EQ(none.tryMove({0, 0, 100}, out), DynamicWorld::MC_Fail);
  EXPECT_FALSE(none.testMove({0, 0, 100}, out));
  EXPECT_FALSE(none.hasCollision());
  EXPECT_EQ(none.center(), Vec3{});
}

TEST(NpcBody, DisabledBodiesAreNeitherHitNorBumpedInto) {
  MoveScene m;
  auto item  = m.scene->ghostObj(humanMin, humanMax);
  auto other = m.scene->ghostObj(humanMin, humanMax);
  other.setUserPointer(&m.other);
  item.setPosition({0, 0, 0});
  other.setPosition({0, 0, 70});
  DynamicWorld::CollisionTest out;
  EXPECT_FALSE(item.testMove({0, 0, 30}, out));
  // The ray stops at z = 100, 30 before the other's centre. It still hits, because the ellipsoid
  // used for rays has twice the half size and reaches z = 130.
  EXPECT_EQ(m.scene->rayNpc({0, 100, 300}, {0, 100, 100}, nullptr).npcHit, &m.other);
  other.setEnable(false);
  EXPECT_TRUE(item.testMove({0, 0, 30}, out));
  EXPECT_EQ(m.scene->rayNpc({0, 100, 300}, {0, 100, 100}, nullptr).npcHit, nullptr);
}

TEST(NpcBody, RayAgainstACharacter) {
  PhysicsScene scene(scenes::stoneFloor());
  auto item = scene->ghostObj(humanMin, humanMax);
  item.setPosition({0, 0, 0});
  const auto& b = *item.body();
  struct Case {
    const char* name;
    Vec3 s, dir;
    float tMax, extR;
    bool hit;
    float dist;
  };
  // The ellipsoid has radii 2 x the half size: 60, 180, 60 around (0, 90, 0).
  const Case cases[] = {
      {"at the chest", {-200, 90, 0}, {1, 0, 0}, 500, 0, true, 140},
      {"with extra radius", {-200, 90, 0}, {1, 0, 0}, 500, 10, true, 130},
      {"too short", {-200, 90, 0}, {1, 0, 0}, 100, 0, false, 0},
      {"passing beside", {-200, 90, 70}, {1, 0, 0}, 500, 0, false, 0},
      {"passing beside, with the extra radius", {-200, 90, 65}, {1, 0, 0}, 500, 10, true, 0},
      {"away from it", {-200, 90, 0}, {-1, 0, 0}, 500, 0, false, 0},
      {"from above", {0, 500, 0}, {0, -1, 0}, 1000, 0, true, 230},
  };
  // Distances run to the ellipsoid's surface: from -200 to -60 is 140, and from above 500 - (90 +
  // 180) = 230. Passing at z = 65 misses a radius of 60 but not 60 + 10; that row has a dist of 0,
  // which leaves its distance unchecked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float proj = -1;
    EXPECT_EQ(DynamicWorld::NpcBodyList::rayTest(b, c.s, c.dir, c.tMax, c.extR, proj), c.hit);
    if (c.hit && c.dist > 0) {
      EXPECT_NEAR(proj, c.dist, 0.01f);
    }
  }
}

}  // namespace

namespace {

TEST(NpcBody, RestingNeighboursAreFoundThroughTheirWindow) {
  struct {
    PhysicsScene scene{scenes::stoneFloor()};
  } m;
  std::vector<NpcItem> crowd;
  std::vector<std::unique_ptr<Npc>> owners;
  for (int i = 0; i < 8; ++i) owners.push_back(std::make_unique<Npc>(m.scene.world, size_t(-1), ""));
  // A row along x, 150 cm apart, on open ground.
  for (int i = 0; i < 8; ++i) {
    crowd.push_back(m.scene->ghostObj(humanMin, humanMax));
    crowd.back().setUserPointer(owners[size_t(i)].get());
    crowd.back().setPosition({float(i) * 150.f - 500.f, 0, 500});
  }
  m.scene->tick(0);
  m.scene->tick(0);
  // All have to be at rest here, or neighbours would be found through the moving list instead.
  ASSERT_EQ(m.scene->npcBodies().resting().size(), 8u);
  // Each one stepping towards its right neighbour stops short of it; the last one walks free.
  for (size_t i = 0; i < crowd.size(); ++i) {
    SCOPED_TRACE(i);
    DynamicWorld::CollisionTest out;
    const Vec3 from = crowd[i].position();
    // The target lies 30 short of the neighbour, while two bodies need 60 between them, so the
    // walk ends early and out names the neighbour.
    const auto code = crowd[i].tryMove(from + Vec3{120, 0, 0}, out);
    if (i + 1 < crowd.size()) {
      EXPECT_EQ(code, DynamicWorld::MC_Partial);
      EXPECT_EQ(out.npc, owners[i + 1].get());
      crowd[i].setPosition(from);
    } else {
      EXPECT_EQ(code, DynamicWorld::MC_OK);
    }
    // Two ticks again, so that a body which went to the moving list is at rest before the next one
    // walks.
    m.scene->tick(0);
    m.scene->tick(0);
  }
}

}  // namespace
