// A character in a loaded level: its model reaches the level view's object store, so a drawn
// frame has it.
#include "../shell/morrakfixture.h"

#include "game/gamesession.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/shaders.h"
#include "graphics/worldview.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/world/levelfiles.h>
#include <skarda_kit/mds_writer.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>
#include <skarda_kit/msb_writer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;

// The translation sits in row 3 of the matrix, so its first three columns are the position that
// the checks below compare.
Vec3 at(const Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

// One sub-mesh over three wedges, textured with WALL.TGA.
skarda_kit::MrmSectionBuilder wallSection() {
  auto s                    = skarda_kit::MrmSectionBuilder::sample(1);
  // The second triangle repeats the first with two corners swapped, which gives the same face the
  // opposite winding.
  s.sub_meshes[0].triangles = {{0, 1, 2}, {0, 2, 1}};
  skarda_kit::MaterialEntries wall;
  wall.name    = "M";
  wall.texture = "WALL.TGA";
  s.materials  = std::vector<skarda_kit::ArchiveObjectNode>{skarda_kit::material_object(wall, true)};
  return s;
}

// A body skinned to the root node.
std::vector<std::byte> body() {
  auto s = wallSection();
  // The weight list is sized from the section's own positions, so each vertex has exactly one
  // influence, and the node list holds only index 0.
  skarda_kit::SoftSkinNodes n;
  n.weights.resize(s.positions.size());
  for (auto& w : n.weights) w = {skarda_kit::SkinWeight{1, {0, 0, 0}, 0}};
  n.nodes = {0};
  return skarda_kit::model_mesh_file({skarda_kit::soft_skin_file(s.build(), n)}, 1, "HUM_BODY.ASC");
}

// Builds a small mounted work folder with one skeleton, a skinned body, a sword and their shared
// texture. The files are written before the mount at the end of SetUp.
class MdlVisualInLevel : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    shaders = std::make_unique<Shaders>();
    put("_work/Data/WALL.TGA", gamegpu::tga(1, 1, {255, 255, 255, 255}));
    skarda::ModelScript script;
    script.skeleton.name = "HUM_BODY.ASC";
    put("_work/Data/HUMANS.MDS", skarda_kit::mds_script(script, "HUMANS"));
    put("_work/Data/HUMANS.MSB", gamegpu::text(skarda_kit::msb_script(script)));
    // Each entry gives a name and a parent index: -1 marks BIP01 as the root, and the other three
    // hang directly from entry 0.
    put("_work/Data/HUM_BODY.MDH",
        gamegpu::text(skarda_kit::hierarchy_file({{"BIP01", -1, {}}, {"BIP01 HEAD", 0, {}}, {"ZS_RIGHTHAND", 0, {}}, {"ZS_SWORD", 0, {}}})));
    put("_work/Data/HUM_BODY.MDM", gamegpu::text(body()));
    put("_work/Data/SWORD.MRM", gamegpu::text(skarda_kit::mrm_file(wallSection())));
    Resources::mountWork(folder.host() / "_work");
  }
  void TearDown() override {
    // Without this reset the shaders would live until the fixture's destructor, which runs after
    // the base TearDown.
    shaders.reset();
    MorrakFixture::TearDown();
  }

  std::unique_ptr<Shaders> shaders;
};

TEST_F(MdlVisualInLevel, ACharacterInsertedIntoALoadedLevelIsInItsViewsStore) {
  WorldKit::MountedFiles files({{"LEVEL.ZEN", WorldKit::levelFile()}});
  GameSession session;
  World level(session, files.vfs(), "LEVEL.ZEN", true, [](int) {});
  ASSERT_NE(level.view(), nullptr);
  ASSERT_TRUE(level.view()->visuals.has_value());
  // Taken before the character exists, so that any growth seen later comes from what the test
  // adds.
  const size_t clustersBefore = level.view()->visuals->clusterTable().size();

  // What the script's model calls do for a character: its model, then its body and its sword.
  Npc* npc = level.addNpc(size_t(-1), Vec3{40, 0, 70});
  ASSERT_NE(npc, nullptr);
  npc->setVisual("HUMANS.MDS");
  ASSERT_NE(npc->visual.visualSkeleton(), nullptr) << "the model's skeleton loads";
  npc->setVisualBody(0, 0, 0, 0, "HUM_BODY", "");
  // The view is asked for by the name SWORD.3DS, while the fixture wrote SWORD.MRM; the mesh check
  // below shows that the one leads to the other.
  npc->setSword(level.addView("SWORD.3DS", 0, 0, 0));
  npc->updateTransform();

  const MeshObjects::Mesh& bodyMesh = npc->visual.bodyMesh();
  ASSERT_GT(bodyMesh.nodesCount(), 0u) << "the body is an object of the view's store";
  EXPECT_NE(bodyMesh.bones().isEmpty(), true) << "a skinned body has its bone block";
  const MeshObjects::Mesh& sword = npc->visual.swordAttach().view;
  // The section has a single sub-mesh, so the sword must be exactly one object.
  ASSERT_EQ(sword.nodesCount(), 1u);
  ASSERT_NE(sword.node(0).mesh(), nullptr);
  EXPECT_GT(level.view()->visuals->clusterTable().size(), clustersBefore) << "their clusters are drawn";
  EXPECT_EQ(at(bodyMesh.node(0).position()), (Vec3{40, 0, 70}));
  // Sheathed, the sword hangs at its own node.
  ASSERT_LT(npc->visual.swordAttach().boneId, npc->visual.pose().boneCount());
  // The whole matrix is compared here, not just the translation, so the sword must also share its
  // node's rotation. The assertion above keeps the bone index in range.
  EXPECT_EQ(sword.node(0).position(), npc->visual.pose().bone(npc->visual.swordAttach().boneId));

  // Moving the character moves what is drawn.
  npc->setPosition(Vec3{-20, 5, 300});
  npc->updateTransform();
  EXPECT_EQ(at(bodyMesh.node(0).position()), (Vec3{-20, 5, 300}));
}

}  // namespace
