/*
 * Draws two complete scene frames on the suite's device and expects no exception while they are
 * recorded. Set-up makes the window, the swapchain and the renderer; the test then adds a world,
 * its view, a strip mesh and four instances, and passes them to the renderer through
 * RendererAccess. Teardown walks the same chain backwards, from the instances to the window.
 */
#include "../shell/morrakfixture.h"

#include "camera.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/staticmesh.h"
#include "graphics/renderer.h"
#include "graphics/worldview.h"
#include "rendereraccess.h"
#include "resources.h"
#include "world/world.h"

#include <game_kit/meshes/meshfixtures.h>
#include <vantor_kit/windowdriver.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/system/systemapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The renderer's whole scene frame on the suite's device over a world view with static objects:
// every pass binds what its programs declare, which only a real device checks.
class SceneDrawingFrame : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    win      = Vantor::SystemApi::createWindow(nullptr, 160, 90);
    sw       = std::make_unique<Vantor::Swapchain>(*dev, win);
    renderer = std::make_unique<Renderer>(*sw);
    Shaders::inst();
  }
  // The device must be idle before resources a frame used are freed. The objects were built from
  // the mesh and the view's objGroup, so they go before both, and the swapchain goes before its
  // window.
  void TearDown() override {
    dev->waitIdle();
    objects.clear();
    mesh.reset();
    view.reset();
    world.reset();
    renderer.reset();
    sw.reset();
    if (win != nullptr) Vantor::SystemApi::destroyWindow(win);
    MorrakFixture::TearDown();
  }

  vantor_kit::DisplayLock displayLock;
  Vantor::SystemApi::Window* win = nullptr;
  std::unique_ptr<Vantor::Swapchain> sw;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<World> world;
  std::unique_ptr<WorldView> view;
  std::unique_ptr<StaticMesh> mesh;
  std::vector<MeshObjects::Mesh> objects;
  Camera camera;
};

}  // namespace

TEST_F(SceneDrawingFrame, StaticObjectsGoThroughEveryPassOfTheFrame) {
  static const skarda::Mesh land =
      game_kit::meshes::worldMesh({{-1000, 0, -1000}, {1000, 0, -1000}, {0, 0, 1000}}, {{0, 1, 2}});
  world = std::make_unique<World>("FRAME.ZEN");
  view  = std::make_unique<WorldView>(*world, PackedMesh(land, PackedMesh::PK_VisualLnd));
  RendererAccess::prepareUniforms(*renderer, *view);

  // A solid strip of two meshlets, placed a few times in front of the camera.
  mesh = std::make_unique<StaticMesh>(PackedMesh(game_kit::meshes::stripMesh(100), PackedMesh::PK_Visual));
  for (auto& sub : mesh->sub) {
    sub.material.alpha = Material::Solid;
    sub.material.tex   = &Resources::fallbackBlack();
  }
  for (int i = 0; i < 4; ++i) {
    objects.emplace_back(*view->objGroup, *mesh, 0, true);
    Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
    m.translate(float(i) * 50.f, 0, 300);
    objects.back().setObjMatrix(m);
  }
  ASSERT_EQ(objects.size(), 4u);
  // An object without nodes would give the passes nothing to draw, and the frame could succeed
  // without exercising them.
  for (const auto& o : objects) ASSERT_GT(o.nodesCount(), 0u);

  Vantor::Attachment result = dev->attachment(Vantor::TextureFormat::RGBA8, 160, 90);
  // Frame ids 0 and 1 run at ticks 1000 and 1016. The wait at the end of each turn finishes one
  // frame before the next is recorded.
  for (uint8_t fId = 0; fId < 2; ++fId) {
    SCOPED_TRACE(int(fId));
    Vantor::CommandBuffer cmd = dev->commandBuffer();
    // The encoder lives inside this block, so recording has ended before the buffer is submitted.
    EXPECT_NO_THROW({
      auto enc = cmd.startEncoding(*dev);
      RendererAccess::drawScene(*renderer, result, enc, fId, *view, camera, 1000 + fId * 16);
    });
    dev->submit(cmd).wait();
  }
}
