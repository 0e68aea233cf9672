#include "physicsscene.h"

#include <game_kit/meshes/meshfixtures.h>
#include <graphics/mesh/attachbinder.h>
#include <graphics/mesh/protomesh.h>
#include <graphics/mesh/skeleton.h>
#include <physics/physicmesh.h>
#include <world/objects/interactive.h>

#include <skarda/model_hierarchy.h>
#include <skarda/model_mesh.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using Vec3 = Vantor::Vec3;
namespace meshes = game_kit::meshes;

// A square of 1 m in the plane y = 0 of one sub-mesh.
skarda::MultiResolutionMesh square(bool collides) {
  auto m = meshes::objectMesh({{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}},
                              {meshes::SubMeshSpec{{0, 1, 2, 3}, {{{0, 1, 2}}, {{0, 2, 3}}}, "M"}});
  m.sub_meshes[0].mat.group             = skarda::MaterialGroup::WOOD;
  m.sub_meshes[0].mat.disable_collision = !collides;
  return m;
}

// A root and a head 3 m above it; the head carries a collidable square, a second node a square
// without collision.
struct Model {
  Model() {
    skarda::ModelHierarchy h;
    auto node = [&](int16_t parent, const char* name, float y) {
      skarda::ModelHierarchyNode n;
      n.parent_index = parent;
      n.name         = name;
      for (int i = 0; i < 4; ++i) n.transform[i][i] = 1;
      n.transform[3][1] = y;
      h.nodes.push_back(n);
    };
    node(-1, "BIP01", 0);
    node(0, "BIP01 HEAD", 300);
    node(0, "BIP01 HAND", 100);
    skarda::ModelMesh mm;
    mm.attachments.emplace("BIP01 HEAD", square(true));
    mm.attachments.emplace("BIP01 HAND", square(false));
    proto = std::make_unique<ProtoMesh>(mm, std::make_unique<Skeleton>(h, nullptr, "TEST"), "TEST.MDM");
  }
  std::unique_ptr<ProtoMesh> proto;
};

Vec3 originOf(const DynamicWorld::Item& it) {
  return CollisionWorld::toCentimeters(it.body()->getWorldTransform().getOrigin());
}

TEST(PhysicMesh, OneBodyPerAttachmentFollowingItsBoneOrTheObject) {
  PhysicsScene scene(game_kit::physics::stoneFloor());
  Model model;
  auto& proto = *model.proto;
  ASSERT_EQ(proto.attach.size(), 2u);
  // The bone-bound attachment comes second, behind one that follows the object.
  if (proto.attach[0].name == "BIP01 HEAD") std::swap(proto.attach[0], proto.attach[1]);
  const size_t head = 1;
  // The head's sub-mesh is drawn (it would be with its texture loaded), so the binder puts it on
  // the head's node.
  proto.submeshId = {{head, 0}};
  ASSERT_NE(proto.attach[head].shape, nullptr);
  EXPECT_EQ(proto.attach[1 - head].shape, nullptr);

  PhysicMesh pm(proto, *scene, false);
  ASSERT_EQ(pm.bodies().size(), 2u);
  EXPECT_FALSE(pm.bodies()[head].isEmpty());
  EXPECT_TRUE(pm.bodies()[1 - head].isEmpty());  // kept in place, so index i stays attachment i

  auto obj = Vantor::Matrix4x4::mkIdentity();
  obj.translate(1000, 50, 0);
  pm.setObjMatrix(obj);
  EXPECT_EQ(originOf(pm.bodies()[head]), (Vec3{1000, 50, 0}));

  // With the skeleton the head follows its bone's bind matrix, then the pose's.
  ASSERT_NE(proto.skeleton, nullptr);
  ASSERT_EQ(AttachBinder(*proto.skeleton, proto).bind.size(), 1u);
  EXPECT_NE(AttachBinder(*proto.skeleton, proto).bind[0], Skeleton::none);
  EXPECT_EQ(proto.skeleton->tr.size(), 3u);
  pm.setSkeleton(proto.skeleton.get());
  pm.setObjMatrix(obj);
  const Vec3 bind = originOf(pm.bodies()[head]);
  EXPECT_NEAR(bind.y, 300, 1e-3f);
  std::vector<Vantor::Matrix4x4> pose(proto.skeleton->tr.size(), Vantor::Matrix4x4::mkIdentity());
  for (size_t i = 0; i < pose.size(); ++i) pose[i].translate(-500, float(i) * 10, 0);
  pm.setPose(pose.data());
  const size_t bone = proto.skeleton->findNode("BIP01 HEAD", Skeleton::none);
  const Vec3 posed = originOf(pm.bodies()[head]);
  EXPECT_NEAR(posed.x, -500, 1e-3f);
  EXPECT_NEAR(posed.y, float(bone) * 10, 1e-3f);

  // Rays see the placed square and report the usable object.
  Interactive mob;
  pm.setInteractive(&mob);
  const auto r = scene->ray({-500, 500, 0}, {-500, -100, 0});
  EXPECT_TRUE(r.hasCol);
  EXPECT_EQ(r.vob, &mob);
  EXPECT_EQ(r.mat, skarda::MaterialGroup::WOOD);
}

}  // namespace
