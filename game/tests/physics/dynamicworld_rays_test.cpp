/*
 * Casts rays through small generated scenes and checks what the physics world reports: hit point
 * and material on land, water surfaces, occlusion of sound by walls, characters, and plain box
 * intersection. Landscape faces stop a land ray from their front side, while soundOclusion counts
 * both sides. A missed land or water ray gives minus infinity as height or depth, whereas rayBox
 * gives back the full ray length. Lengths are in centimetres.
 */
#include "physicsscene.h"

#include <game_kit/physics/scenes.h>
#include <physics/dynamicworld.h>
#include <world/objects/interactive.h>
#include <world/objects/npc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using Vec3  = Vantor::Vec3;
using Group = skarda::MaterialGroup;
namespace scenes = game_kit::physics;

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(PhysicsRays, RayCasesOverSmallScenes) {
  PhysicsScene floor(scenes::stoneFloor());
  PhysicsScene walls(scenes::wallPair());
  PhysicsScene water(scenes::waterWithBridge());
  PhysicsScene hole(scenes::floorWithHole());

  struct Case {
    const char* name;
    PhysicsScene* scene;
    Vec3 from, to;
    bool hit;
    float y;  // hit height, or x for horizontal rays
    Group mat;
    bool landNormal;
  };
  // A ray that meets a face from behind passes through: the left wall's face at x = -50 is hit
  // coming from -200 but not from 0, and the floor is open from below.
  const Case cases[] = {
      {"down onto the floor", &floor, {10, 100, 20}, {10, -100, 20}, true, 0, Group::STONE, true},
      {"up through the floor's back", &floor, {10, -100, 20}, {10, 100, 20}, false, 0, Group::UNDEFINED, false},
      {"beyond the floor's edge", &floor, {1500, 100, 0}, {1500, -100, 0}, false, 0, Group::UNDEFINED, false},
      {"into the left wall's face", &walls, {-200, 100, 0}, {0, 100, 0}, true, -50, Group::WOOD, true},
      {"out of the room through a back", &walls, {0, 100, 0}, {-200, 100, 0}, false, 0, Group::UNDEFINED, false},
      {"into the right wall's face", &walls, {200, 100, 0}, {0, 100, 0}, true, 50, Group::WOOD, true},
      {"water is not seen by the land ray", &water, {500, 50, 0}, {500, -500, 0}, true, -300, Group::EARTH, true},
      {"the bridge deck from above", &water, {0, 200, 0}, {0, -500, 0}, true, 100, Group::WOOD, true},
      {"through the hole", &hole, {0, 100, 0}, {0, -100, 0}, false, 0, Group::UNDEFINED, false},
      {"next to the hole", &hole, {150, 100, 0}, {150, -100, 0}, true, 0, Group::STONE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = (*c.scene)->ray(c.from, c.to);
    EXPECT_EQ(r.hasCol, c.hit);
    EXPECT_EQ(r.mat, c.mat);
    if (c.hit) {
      const bool vertical = c.from.x == c.to.x;
      EXPECT_NEAR(vertical ? r.v.y : r.v.x, c.y, 0.01f);
      EXPECT_GT(r.hitFraction, 0.f);
      EXPECT_LT(r.hitFraction, 1.f);
      EXPECT_EQ(r.n.length() > 0.5f, c.landNormal);
    } else {
      EXPECT_EQ(r.v.x, c.to.x);
      EXPECT_EQ(r.v.y, -inf);
      EXPECT_EQ(r.v.z, c.to.z);
      EXPECT_EQ(r.hitFraction, 1.f);
      EXPECT_EQ(r.sector, nullptr);
      EXPECT_EQ(r.vob, nullptr);
    }
  }
}

TEST(PhysicsRays, ClosestHitGivesItsSectorAndTheLandNormal) {
  PhysicsScene water(scenes::waterWithBridge());
  const auto r = water->ray({0, 500, 0}, {0, -500, 0});
  ASSERT_TRUE(r.hasCol);
  ASSERT_NE(r.sector, nullptr);
  EXPECT_EQ(std::string(r.sector), "BRIDGE:1");
  EXPECT_NEAR(r.n.y, 1.f, 1e-4f);
  // The deck lies at height 100, which is 400 of the 1000 cm from 500 down to -500, so 0.4.
  EXPECT_NEAR(r.hitFraction, 0.4f, 1e-4f);
  // The landscape's own copy of the name comes back for a saved one.
  const auto v = water->validateSectorName(std::string("BRIDGE:1"));
  // Pointers are compared here, not text: the result has to refer to the landscape's storage and
  // not to the temporary string passed in, which is gone after the call.
  EXPECT_EQ(v.data(), r.sector);
  EXPECT_TRUE(water->validateSectorName("BRIDGE:2").empty());
}

TEST(PhysicsRays, LandRayCastsTheWorldHeightWhenGivenNoDepth) {
  PhysicsScene floor(scenes::stoneFloor());
  struct Case {
    float startY, depth;
    bool hit;
  };
  // A depth of 0 stands for 20000 cm, so the limit lies between the start heights 19990 and 20010.
  // With a depth of 200 the ray from 300 ends at 100; with 301 it ends at -1, just below the
  // floor.
  const Case cases[] = {
      {19990, 0, true},    // 20000 cm reach the floor
      {20010, 0, false},   // just beyond
      {300, 200, false},   // a short ray stops above the floor
      {300, 301, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startY);
    const auto r = floor->landRay({0, c.startY, 0}, c.depth);
    EXPECT_EQ(r.hasCol, c.hit);
    if (!c.hit) {
      EXPECT_EQ(r.v.y, -inf);
    }
  }
}

TEST(PhysicsRays, WaterRayFindsOpenWaterOnlyAndNotUnderCover) {
  PhysicsScene water(scenes::waterWithBridge());
  struct Case {
    const char* name;
    Vec3 at;
    float step;
    bool hit;
  };
  // The surface lies at height 0. From 50 a step of 60 reaches down to -10 and finds it; without a
  // step it stays out of reach. The bridge overhead does not hide the water from a point below the
  // surface, but a cave roof between the point and the surface does.
  const Case cases[] = {
      {"standing in open water", {-500, -100, 0}, 0, true},
      {"far below, in open water", {-500, -290, 0}, 0, true},
      {"above the water", {-500, 50, 0}, 0, false},
      {"above it but the step reaches down", {-500, 50, 0}, 60, true},
      {"below the surface under the bridge", {0, -100, 0}, 0, true},
      {"on the bridge", {0, 100.5f, 0}, 0, false},
      {"in a cave below the lake", {500, -200, 0}, 0, false},
      {"in the cave, the roof lies between", {500, -200, 0}, 40, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = water->waterRay(c.at, c.step);
    EXPECT_EQ(r.hasCol, c.hit);
    EXPECT_EQ(r.wdepth, c.hit ? 0.f : -inf);
  }
  PhysicsScene dry(scenes::stoneFloor());
  EXPECT_FALSE(dry->waterRay({0, -10, 0}).hasCol);
  EXPECT_EQ(dry->cameraRay({0, 100, 0}, {0, -100, 0}).waterCol, 0);
}

TEST(PhysicsRays, CameraRayCountsTheWaterSurfacesCrossed) {
  PhysicsScene water(scenes::waterWithBridge());
  // The surface is visible from both sides: one face faces each way, the other one is dropped.
  EXPECT_EQ(water->cameraRay({500, 100, 0}, {500, -100, 0}).waterCol, 1);
  EXPECT_EQ(water->cameraRay({500, -100, 0}, {500, 100, 0}).waterCol, 1);
  EXPECT_EQ(water->cameraRay({500, 100, 0}, {500, 50, 0}).waterCol, 0);
}

TEST(PhysicsRays, SoundOcclusionGrowsWithTheWallsBetween) {
  // Walls of 1 m thickness: each wall one face towards -x, one towards +x.
  scenes::SceneBuilder b;
  const auto stone = b.material(skarda::MaterialGroup::STONE);
  for (int w = 0; w < 9; ++w) {
    const float x = float(w) * 1000.f;
    b.wallX(stone, x, -500, -500, 500, 500, true);
    b.wallX(stone, x + 100, -500, -500, 500, 500, false);
  }
  PhysicsScene s(b.mesh());
  struct Case {
    const char* name;
    float from, to;
    float expect;
  };
  // Occlusion follows 1 - exp(-d / 3.5), with d the metres of wall passed, so 1 m gives about
  // 0.25.
  const float oneWall = 1.f - std::exp(-1.f / 3.5f);
  // Two faces make one wall of 1 m. A ray to 1050 crosses x = 0, 100 and 1000; the third face has
  // no partner, so one wall counts. A ray to 7050 crosses 15 faces, which is seven pairs or 7 m.
  // The sixteenth face, at 7100, switches to full blocking, where the formula would give about
  // 0.9.
  const Case cases[] = {
      {"nothing between", -500, -100, 0},
      {"one face only", -100, 50, 0},
      {"one wall of 1 m on 10 m", -500, 500, oneWall},
      {"two walls", -500, 1500, 1.f - std::exp(-2.f / 3.5f)},
      {"an odd face after a wall adds nothing", -500, 1050, oneWall},
      {"fifteen faces", -100, 7050, 1.f - std::exp(-7.f / 3.5f)},
      {"sixteen faces block fully", -100, 7150, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(s->soundOclusion({c.from, 50, -20}, {c.to, 50, -20}), c.expect, 1e-5f);
  }
  // Back faces count too: the same from the other side.
  EXPECT_NEAR(s->soundOclusion({500, 50, -20}, {-500, 50, -20}), oneWall, 1e-5f);
}

TEST(PhysicsRays, RayNpcFindsTheCharacterBeforeTheWall) {
  PhysicsScene walls(scenes::wallPair());
  Npc npc(walls.world, size_t(-1), "");
  // npc is declared first and so outlives the body, which refers to it by plain pointer; rayNpc
  // names the character it hit through that pointer.
  auto body = walls->ghostObj({-10, 0, -10}, {10, 180, 10});
  body.setUserPointer(&npc);
  body.setPosition({0, 0, 0});

  auto r = walls->rayNpc({-300, 100, 0}, {300, 100, 0}, nullptr);
  EXPECT_TRUE(r.hasCol);
  EXPECT_EQ(r.npcHit, nullptr);  // the wall stands before the character
  EXPECT_NEAR(r.v.x, -50, 0.01f);

  r = walls->rayNpc({-40, 100, 0}, {40, 100, 0}, nullptr);
  EXPECT_TRUE(r.hasCol);
  EXPECT_EQ(r.npcHit, &npc);
  EXPECT_EQ(walls->rayNpc({-40, 100, 0}, {40, 100, 0}, &npc).npcHit, nullptr);
}

TEST(PhysicsRays, RayBoxOfBothForms) {
  const Vec3 mn{-10, -10, -10}, mx{10, 10, 10};
  struct Case {
    const char* name;
    Vec3 orig, dir;
    float tMax, padd, expect;
  };
  // The result is the distance to the entry point less the padding, held at 0, or tMax when the
  // box is not reached. From -50 the face at -10 is 40 away, or 35 with a padding of 5; from -12
  // it would be 2 - 5 = -3 and becomes 0.
  const Case cases[] = {
      {"straight at it", {-50, 0, 0}, {1, 0, 0}, 100, 0, 40},
      {"padded", {-50, 0, 0}, {1, 0, 0}, 100, 5, 35},
      {"padding never below 0", {-12, 0, 0}, {1, 0, 0}, 100, 5, 0},
      {"from inside", {0, 0, 0}, {1, 0, 0}, 100, 0, 0},
      {"beside it", {-50, 20, 0}, {1, 0, 0}, 100, 0, 100},
      {"too short", {-50, 0, 0}, {1, 0, 0}, 30, 0, 30},
      {"away from it", {-50, 0, 0}, {-1, 0, 0}, 100, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(DynamicWorld::rayBox(c.orig, c.dir, c.tMax, mn, mx, c.padd), c.expect, 1e-4f);
  }
  // The box of an object moved by 100 along x and turned a quarter about y.
  Vantor::Matrix4x4 obj = Vantor::Matrix4x4::mkIdentity();
  obj.translate(100, 0, 0);
  // Turning after the translation spins the box about its own centre; the other order would swing
  // it around the origin. The box then covers x from 70 to 130 and z from -10 to 10, so a ray
  // along z at x = 0 passes beside it and returns 500.
  obj.rotateOY(90);
  const Vec3 lmn{-10, -10, -30}, lmx{10, 10, 30};
  // Its long side now lies along x: from x = 0 a ray along +x enters at x = 70.
  EXPECT_NEAR(DynamicWorld::rayBox({0, 0, 0}, {1, 0, 0}, 500, obj, lmn, lmx, 0), 70, 1e-3f);
  EXPECT_NEAR(DynamicWorld::rayBox({0, 0, -50}, {0, 0, 1}, 500, obj, lmn, lmx, 0), 500, 1e-3f);
  EXPECT_NEAR(DynamicWorld::rayBox({100, 0, -50}, {0, 0, 1}, 500, obj, lmn, lmx, 0), 40, 1e-3f);
}

}  // namespace
