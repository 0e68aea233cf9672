/*
 * Exercises a WorldView over a one-triangle landscape, first without a resource manager and then
 * with a device behind it. The device tests get shaders and a world from the fixture and build the
 * view themselves. Camera, attachments and shadow maps go in through the view's setters, and the
 * tests read the result in the view's sGlobal; one test follows it further, through prepareGlobals
 * into a device buffer and back. The rest ask for meshes by name, by pointer and through a loaded
 * world, and check which handles come back empty.
 */
#include "../shell/morrakfixture.h"

#include "camera.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/shaders.h"
#include "graphics/worldview.h"
#include "world/world.h"

#include "game/gamesession.h"

#include <game_kit/meshes/meshfixtures.h>
#include <game_kit/world/levelfiles.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;

// Starts from identity, so the offset is all that tells two results apart when the tests compare
// matrices.
Matrix4x4 translation(float x, float y, float z) {
  Matrix4x4 m = Matrix4x4::mkIdentity();
  m.translate(x, y, z);
  return m;
}

// A landscape of one triangle spanning (-100, -250, 0) to (300, 50, 400).
const PackedMesh& landscape() {
  // Function statics are built once, on the first call, and outlive each view that is given the
  // reference. The mesh comes first because the packed form is built from it.
  static const skarda::Mesh mesh =
      game_kit::meshes::worldMesh({{-100, -250, 0}, {300, 50, 0}, {0, 0, 400}}, {{0, 1, 2}});
  static const PackedMesh packed(mesh, PackedMesh::PK_VisualLnd);
  return packed;
}

// Holds what a view is built on. SetUp leaves the view null, so each test has to create it before
// use.
class WorldViewTest : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    shaders = std::make_unique<Shaders>();
    world   = std::make_unique<World>("TEST.ZEN");
  }
  void TearDown() override {
    // The view was built on a reference to the world, so it goes first. The base fixture is torn
    // down last, after all that was set up on top of it.
    view.reset();
    world.reset();
    shaders.reset();
    MorrakFixture::TearDown();
  }

  std::unique_ptr<Shaders> shaders;
  std::unique_ptr<World> world;
  std::unique_ptr<WorldView> view;
};

}  // namespace

// Without a scene the bounding box still comes from the landscape. The last two calls have no
// expectation after them: the test is that they return without a scene to write to.
TEST(WorldViewHeadless, WithoutAResourceManagerThereIsNoScene) {
  ASSERT_EQ(Resources::instance(), nullptr);
  World world("TEST.ZEN");
  WorldView view(world, landscape());
  EXPECT_FALSE(view.hasScene());
  EXPECT_EQ(view.bbox().first, Vec3(-100, -250, 0));
  Camera cam;
  view.preFrameUpdate(cam, 100, 0);
  const Vantor::Texture2d* none[2] = {nullptr, nullptr};
  view.setShadowMaps(none);
}

TEST_F(WorldViewTest, FrameUpdateFillsTheSceneFromTheCamera) {
  view = std::make_unique<WorldView>(*world, landscape());
  ASSERT_TRUE(view->hasScene());
  EXPECT_EQ(view->bbox().second, Vec3(300, 50, 400));

  Vantor::Attachment diffuse = dev->attachment(Vantor::TextureFormat::RGBA8, 320, 180);
  Vantor::Attachment normals = dev->attachment(Vantor::TextureFormat::R32U, 320, 180);
  // The scene takes its resolution from these images and keeps the address of the normals, as the
  // pointer comparison below shows, so the attachment has to stay alive while the view uses it.
  view->setGbuffer(textureCast(diffuse), textureCast(normals));
  EXPECT_EQ(view->sGlobal->uboGlobalCpu.screenRes, Vantor::Point(320, 180));
  EXPECT_EQ(view->sGlobal->gbufNormals, &textureCast(normals));

  Camera cam;
  Matrix4x4 proj;
  proj.perspective(70, 16.f / 9.f, cam.zNear(), cam.zFar());
  cam.setProjective(proj);
  // Moving the world down by 1250 places the eye at y = +1250.
  cam.setView(translation(0, -1250, 0), Matrix4x4::mkIdentity());
  // Each matrix gets an x offset of its own, 1 to 6, so a mix-up of the two cascades, or of a
  // matrix with its Lwc counterpart, fails a comparison below.
  cam.setViewShadow(0, translation(1, 0, 0), translation(2, 0, 0));
  cam.setViewShadow(1, translation(3, 0, 0), translation(4, 0, 0));
  cam.setViewShadowVsm(translation(5, 0, 0), translation(6, 0, 0));
  cam.origin = Vec3(10, 20, 30);
  cam.shake  = Vec3(1, 2, 3);
  cam.setInWater(true);
  Frustrum fr[SceneGlobals::V_Count];
  // Plane 0 carries the index of its view, which lets the read-back at the end tell whose planes
  // landed in the buffer.
  for (int v = 0; v < SceneGlobals::V_Count; ++v) fr[v].planes[0] = Vantor::Vec4(float(v), 0, 0, 1);
  view->updateFrustrum(fr);
  view->preFrameUpdate(cam, 7000, 1);

  const SceneGlobals& sg = *view->sGlobal;
  EXPECT_EQ(sg.viewProject(), proj * translation(0, -1250, 0));
  EXPECT_EQ(sg.viewShadow(1), translation(3, 0, 0));
  EXPECT_EQ(sg.uboGlobalCpu.viewShadowLwc[0], translation(2, 0, 0));
  EXPECT_EQ(sg.uboGlobalCpu.viewVirtualShadowLwc, translation(6, 0, 0));
  // Origin and shake are added: (10, 20, 30) + (1, 2, 3).
  EXPECT_EQ(sg.originLwc, Vec3(11, 22, 33));
  EXPECT_EQ(sg.uboGlobalCpu.underWater, 1u);
  EXPECT_EQ(sg.tickCount, 7000u);
  // The eye stands 1250 above the origin, 1500 above the landscape's lowest point: 15 m.
  EXPECT_NEAR(sg.uboGlobalCpu.plPosY, 15.f, 1e-2f);
  EXPECT_FLOAT_EQ(sg.clipInfo().z, 100000.f);

  // The committed copies reach the device through the frame's globals step.
  Vantor::CommandBuffer cmd = dev->commandBuffer();
  {
    // The encoder lives in its own block so that it is destroyed, and recording ends, before the
    // command buffer is submitted.
    auto enc = cmd.startEncoding(*dev);
    view->prepareGlobals(enc, 1);
  }
  // The wait is needed before the read-back, as the copy must have finished on the device.
  dev->submit(cmd).wait();
  SceneGlobals::UboGlobal shadow1;
  dev->readBytes(sg.uboGlobal[SceneGlobals::V_Shadow1], &shadow1, sizeof(shadow1));
  // This buffer carries the matrix of shadow view 1 in place of the camera's, while the tick count
  // is the one given to the frame update.
  EXPECT_EQ(shadow1.viewProject, translation(3, 0, 0));
  EXPECT_EQ(shadow1.frustrum[0], Vantor::Vec4(1, 0, 0, 1));
  EXPECT_EQ(shadow1.tickCount32, 7000u);
}

TEST_F(WorldViewTest, MissingShadowMapsSampleBlackAndImagesReachTheScene) {
  view = std::make_unique<WorldView>(*world, landscape());
  Vantor::Attachment real = dev->attachment(Vantor::TextureFormat::RGBA8, 8, 8);
  // Default-constructed, so it has no size: a non-null pointer that must still be replaced by the
  // fallback.
  const Vantor::Texture2d empty;
  const Vantor::Texture2d* maps[2] = {nullptr, &textureCast(real)};
  view->setShadowMaps(maps);
  EXPECT_EQ(view->sGlobal->shadowMap[0], &Resources::fallbackBlack());
  EXPECT_EQ(view->sGlobal->shadowMap[1], &textureCast(real));
  // Slot 1 held a real texture until now. A null must overwrite it with black and not leave the
  // earlier map in place.
  const Vantor::Texture2d* zeroSized[2] = {&empty, nullptr};
  view->setShadowMaps(zeroSized);
  EXPECT_EQ(view->sGlobal->shadowMap[0], &Resources::fallbackBlack());
  EXPECT_EQ(view->sGlobal->shadowMap[1], &Resources::fallbackBlack());

  Vantor::ZBuffer depth = dev->zbuffer(Vantor::TextureFormat::Depth16, 8, 8);
  view->setSceneImages(textureCast(real), textureCast(real), depth);
  EXPECT_EQ(view->sGlobal->sceneColor, &textureCast(real));
  EXPECT_EQ(view->sGlobal->zbuffer, &textureCast(depth));
  view->setHiZ(textureCast(real));
  EXPECT_EQ(view->sGlobal->hiZ, &textureCast(real));
}

TEST_F(WorldViewTest, TheSceneHoldsTheObjectStoreAndHandsOutMeshes) {
  view = std::make_unique<WorldView>(*world, landscape());
  ASSERT_TRUE(view->visuals.has_value());
  ASSERT_TRUE(view->objGroup.has_value());
  ASSERT_TRUE(view->land.has_value());
  // The landscape's one triangle is one cluster of the store.
  EXPECT_GT(view->visuals->clusterTable().size(), 0u);

  // Names that load nothing give empty handles; so do null meshes.
  EXPECT_TRUE(view->addView("MISSING.MDS", 0, 0, 0).isEmpty());
  EXPECT_TRUE(view->addItmView("MISSING.3DS", 2).isEmpty());
  EXPECT_TRUE(view->addStaticView("MISSING.3DS").isEmpty());
  EXPECT_TRUE(view->addView(nullptr).isEmpty());
  EXPECT_TRUE(view->addStaticView(nullptr, true).isEmpty());

  Material mat;
  mat.alpha = Material::Solid;
  mat.tex   = &Resources::fallbackBlack();
  // One triangle with one material makes one submesh, hence the single node expected of each
  // handle. The handles are declared after this mesh and so are destroyed before it.
  ProtoMesh proto(mat, std::vector<Resources::Vertex>(3), std::vector<uint32_t>{0, 1, 2});
  MeshObjects::Mesh fixed = view->addStaticView(&proto, true);
  EXPECT_EQ(fixed.nodesCount(), 1u);
  EXPECT_EQ(fixed.protoMesh(), &proto);
  MeshObjects::Mesh moving = view->addView(&proto);
  EXPECT_EQ(moving.nodesCount(), 1u);
  MeshObjects::Mesh part = view->addAtachView(proto.attach[0], 0);
  EXPECT_EQ(part.nodesCount(), 1u);
}

// A loaded level's view has the drawing parts: the world's mesh requests reach it, so a visual
// that loads gives a handle over its model's submeshes, and one that does not gives an empty handle
// (the stand-in handle of a view that cannot draw would keep the name instead).
TEST_F(WorldViewTest, ALoadedWorldHandsItsMeshRequestsToItsView) {
  put("_work/Data/WALL.TGA", gamegpu::tga(1, 1, {255, 255, 255, 255}));
  auto box = skarda_kit::MrmSectionBuilder::sample(1);
  // The same three corners in both windings, so the model has a face to either side.
  box.sub_meshes[0].triangles = {{0, 1, 2}, {0, 2, 1}};
  skarda_kit::MaterialEntries wall;
  wall.name    = "M";
  wall.texture = "WALL.TGA";
  box.materials = {skarda_kit::material_object(wall, true)};
  put("_work/Data/BOX.MRM", skarda_kit::mrm_file(box));
  // Mounted only after both files have been written to the folder.
  Resources::mountWork(folder.host() / "_work");

  // Declared before the level, so the mounted files outlive the world that was loaded from them.
  WorldKit::MountedFiles files({{"LEVEL.ZEN", WorldKit::levelFile()}});
  GameSession session;
  World level(session, files.vfs(), "LEVEL.ZEN", true, [](int) {});
  ASSERT_NE(level.view(), nullptr);
  ASSERT_TRUE(level.view()->objGroup.has_value());

  // Only BOX.MRM exists on disk; the request for the .3DS name has to find it. The handle below
  // must then refer to this same mesh object, not a second copy.
  const ProtoMesh* proto = Resources::loadMesh("BOX.3DS");
  ASSERT_NE(proto, nullptr);
  MeshObjects::Mesh drawn = level.addView("BOX.3DS", 0, 0, 0);
  EXPECT_EQ(drawn.protoMesh(), proto);
  EXPECT_EQ(drawn.nodesCount(), 1u);
  EXPECT_TRUE(level.addView("MISSING.3DS", 0, 0, 0).isEmpty());
  // A world without drawing parts keeps the name for the model code.
  MeshObjects::Mesh named = world->addView("BOX.3DS", 0, 0, 0);
  EXPECT_EQ(named.visualName(), "BOX.3DS");
  EXPECT_EQ(named.nodesCount(), 0u);
}
