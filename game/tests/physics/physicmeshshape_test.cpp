/*
 * Meshes are loaded into collision shapes here, and bodies built over those shapes are then probed
 * in a physics scene. Loading is tried first on its own: when it yields nothing, what friction it
 * computes and which kind of tree it builds. The later tests hand a raw pointer to a loaded shape
 * to the scene, keep the returned item as the handle of the body, and look at the result through
 * rays and the body's own values. Geometry goes in as centimetres, while the half extents read
 * from the library are metres.
 */
#include "physicsscene.h"

#include <game_kit/physics/packedmeshes.h>
#include <physics/physicmeshshape.h>
#include <world/objects/interactive.h>

#include <graphics/bounds.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using Group = skarda::MaterialGroup;
namespace kit = game_kit::physics;

// A square of 2 m in the plane y = 0, visible from above, made of one sub-mesh per entry.
PackedMesh square(const std::vector<kit::SubMeshSpec>& subs) {
  return kit::packedMesh({{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}}, subs);
}

// A null result is the signal for a mesh with nothing to collide with, so callers of load have to
// test for it before using the shape.
TEST(PhysicMeshShape, LoadGivesNothingWithoutCollidableTriangles) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    PackedMesh mesh;
  };
  Case cases[] = {
      {"no sub-mesh", square({})},
      {"collision disabled", square({{Group::STONE, true, {0, 1, 2}}})},
      {"no indices", square({{Group::STONE, false, {}}})},
      {"vertices that are no numbers", kit::packedMesh({{nan, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{Group::STONE, false, {0, 1, 2}}})},
  };
  // The array is not const because load takes the mesh by move; a case's mesh is used up after its
  // pass.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<PhysicMeshShape> s(PhysicMeshShape::load(std::move(c.mesh)));
    EXPECT_EQ(s, nullptr);
  }
  // The counter-check: the same square with one collidable triangle does load, so the nulls above
  // come from the cases and not from the square itself.
  std::unique_ptr<PhysicMeshShape> s(PhysicMeshShape::load(square({{Group::STONE, false, {0, 1, 2}}})));
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->collisionShape(), nullptr);
}

// The stone sub-mesh has its collision disabled and adds no triangles, yet its friction still
// counts. The expected 0.525 is half the sum of the wood and stone values, not the wood value
// alone.
TEST(PhysicMeshShape, FrictionIsTheMeanOverEverySubMesh) {
  std::unique_ptr<PhysicMeshShape> s(PhysicMeshShape::load(
      square({{Group::WOOD, false, {0, 1, 2}}, {Group::STONE, true, {0, 2, 3}}})));
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->friction(), 0.525f);
}

TEST(PhysicMeshShape, TooManySegmentsBuildAnUnquantizedTree) {
  // 16 is the last count that still gets a quantized tree and 17 the first that does not. Every
  // segment repeats one triangle, so only the number of segments differs between the passes.
  for (const size_t segs : {size_t(16), size_t(17)}) {
    SCOPED_TRACE(segs);
    std::vector<kit::SubMeshSpec> subs(segs, kit::SubMeshSpec{Group::STONE, false, {0, 1, 2}});
    std::unique_ptr<PhysicMeshShape> s(PhysicMeshShape::load(square(subs)));
    ASSERT_NE(s, nullptr);
    auto* bvh = dynamic_cast<btBvhTriangleMeshShape*>(s->collisionShape());
    ASSERT_NE(bvh, nullptr);
    EXPECT_EQ(bvh->getOptimizedBvh()->isQuantized(), segs <= 16);
  }
}

TEST(PhysicsObjects, StaticAndMovableObjectsAreSeenByRaysWhereTheyStand) {
  PhysicsScene scene(game_kit::physics::stoneFloor());
  // The two sub-meshes share the diagonal through the middle of the square, which is where the
  // rays below hit. Both are metal, so the material is the same whichever triangle is reported.
  std::unique_ptr<PhysicMeshShape> shape(PhysicMeshShape::load(
      square({{Group::METAL, false, {0, 1, 2}}, {Group::METAL, false, {0, 2, 3}}})));
  ASSERT_NE(shape, nullptr);
  Interactive mob;
  for (const bool movable : {false, true}) {
    SCOPED_TRACE(movable);
    Vantor::Matrix4x4 at = Vantor::Matrix4x4::mkIdentity();
    at.translate(500, 200, 0);
    auto obj = movable ? scene->movableObj(shape.get(), at) : scene->staticObj(shape.get(), at);
    ASSERT_FALSE(obj.isEmpty());
    EXPECT_EQ(obj.body()->getUserIndex(), DynamicWorld::C_Object);
    EXPECT_FLOAT_EQ(obj.body()->getFriction(), DynamicWorld::materialFriction(Group::METAL));
    obj.setInteractive(&mob);
    EXPECT_EQ(obj.body()->getUserIndex2(), 2);

    // The ray falls from y = 300 to y = -100 and must stop at the square at y = 200, before it
    // gets to the stone floor.
    auto r = scene->ray({500, 300, 0}, {500, -100, 0});
    EXPECT_TRUE(r.hasCol);
    EXPECT_NEAR(r.v.y, 200, 0.01f);
    EXPECT_EQ(r.mat, Group::METAL);
    EXPECT_EQ(r.vob, &mob);
    EXPECT_EQ(r.n.length(), 0.f);  // the normal is given on the landscape only

    // A move refreshes the object's box at once.
    Vantor::Matrix4x4 moved = Vantor::Matrix4x4::mkIdentity();
    // The square moves 10 m along x, so the ray at x = 500 now falls through to the stone while
    // the one at x = -500 finds metal.
    moved.translate(-500, 200, 0);
    obj.setObjMatrix(moved);
    EXPECT_EQ(scene->ray({500, 300, 0}, {500, -100, 0}).mat, Group::STONE);
    EXPECT_EQ(scene->ray({-500, 300, 0}, {-500, -100, 0}).mat, Group::METAL);
  }
  EXPECT_EQ(scene->ray({500, 300, 0}, {500, -100, 0}).mat, Group::STONE);
  EXPECT_TRUE(scene->staticObj(nullptr, Vantor::Matrix4x4::mkIdentity()).isEmpty());
  EXPECT_TRUE(scene->movableObj(nullptr, Vantor::Matrix4x4::mkIdentity()).isEmpty());
  // An item without a body must accept the setters as no-ops, since a null shape hands out just
  // such an item.
  DynamicWorld::Item empty;
  empty.setObjMatrix(Vantor::Matrix4x4::mkIdentity());
  empty.setInteractive(&mob);
  EXPECT_TRUE(empty.isEmpty());
}

TEST(PhysicsObjects, DroppedItemsGetAtLeastAThirtyCentimetreBoxWithTheirOwnMass) {
  PhysicsScene scene(game_kit::physics::stoneFloor());
  struct Case {
    Vantor::Vec3 size;
    Group group;
    btVector3 half;
  };
  const Case cases[] = {
      {{10, 10, 10}, Group::STONE, {0.15f, 0.15f, 0.15f}},
      {{80, 10, 40}, Group::WOOD, {0.4f, 0.15f, 0.2f}},
      {{0, 0, 0}, Group::METAL, {0.15f, 0.15f, 0.15f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.x);
    Bounds box;
    box.bbox[0] = Vantor::Vec3{} - c.size * 0.5f;
    box.bbox[1] = c.size * 0.5f;
    auto obj = scene->dynamicObj(Vantor::Matrix4x4::mkIdentity(), box, c.group);
    ASSERT_FALSE(obj.isEmpty());
    EXPECT_EQ(obj.body()->getUserIndex(), DynamicWorld::C_Item);
    auto* shape = dynamic_cast<const btBoxShape*>(obj.body()->getCollisionShape());
    ASSERT_NE(shape, nullptr);
    const btVector3 h = shape->getHalfExtentsWithMargin();
    EXPECT_NEAR(h.x(), c.half.x(), 1e-6f);
    EXPECT_NEAR(h.y(), c.half.y(), 1e-6f);
    EXPECT_NEAR(h.z(), c.half.z(), 1e-6f);
    // The mass comes from the real size and not from the enlarged box. The factor 1e-6 turns cubic
    // centimetres into cubic metres, so 80 x 10 x 40 cm is 0.032 cubic metres times the density.
    const float mass = DynamicWorld::materialDensity(c.group) * c.size.x * c.size.y * c.size.z * 1e-6f;
    // A box without volume weighs 1 kg: the library takes no mass of 0.
    EXPECT_NEAR(1.f / obj.body()->getInvMass(), mass > 0 ? mass : 1.f, 1e-4f);
    EXPECT_FLOAT_EQ(obj.body()->getFriction(), DynamicWorld::materialFriction(c.group));
  }
  // Each item went out of scope at the end of its pass and took its body with it; a body left
  // behind would still be counted here.
  EXPECT_EQ(scene->collisionWorld().dynamicBodies(), 0u);
}

}  // namespace

namespace {

TEST(PhysicsObjects, LandHitSoundGrowsWithTheImpulsePerKilogramUpToItsOwnVolume) {
  struct Case {
    float impulse, mass, volume;
  };
  // The volume is a tenth of impulse over mass, capped at 1: 5 / 2 = 2.5 gives 0.25, 30 / 3 = 10
  // reaches 1 exactly, and 100 / 2 = 50 stays at 1.
  for (const auto& c : {Case{0.9f, 1, 0.09f}, Case{5, 2, 0.25f}, Case{30, 3, 1}, Case{100, 2, 1}}) {
    SCOPED_TRACE(c.impulse);
    EXPECT_FLOAT_EQ(DynamicWorld::landHitVolume(c.impulse, c.mass), c.volume);
  }
}

}  // namespace
