#include "camera.h"
#include "commandline.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/staticmesh.h"
#include "graphics/meshobjects.h"
#include "graphics/renderer.h"
#include "graphics/shaders.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "resources.h"
#include "tests/graphics/rendereraccess.h"
#include "utils/installdetect.h"
#include "world/world.h"

#include <countingnew.h>
#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/meshes/meshfixtures.h>
#include <skarda/vobs/light.h>
#include <vantor_kit/residentdrivers.h>

#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/system/environment.h>
#include <Vantor/system/systemapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

// The driver's shader compiler frees through a different allocator entry than it allocated with
// once this program's counting allocator wraps malloc; that pairing is the counter's doing, not a
// fault, so the mismatch check is off in this program.
extern "C" const char* __asan_default_options() {
  return "alloc_dealloc_mismatch=0";
}

namespace {

// A strip of 100 triangles: two meshlets, drawn with the black fallback texture.
StaticMesh twoMeshletMesh() {
  StaticMesh m{PackedMesh(game_kit::meshes::stripMesh(100), PackedMesh::PK_Visual)};
  for (auto& sub : m.sub) {
    sub.material.alpha = Material::Solid;
    sub.material.tex   = &Resources::fallbackBlack();
  }
  return m;
}

// The renderer's scene frame over a world view of static objects, a few of them moving every frame,
// and a light: once both frame slots and every buffer have their room, recording, submitting and
// waiting for a frame reach the heap no more.
TEST(SceneFrameAlloc, SteadyFramesWithMovingObjectsAllocateNothing) {
  Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
  // Without the validation layer: it is C++ and its own allocations would be counted here.
  Vantor::VulkanApi api;
  vantor_kit::keepVulkanDriversLoaded();
  Vantor::Device dev(api);
  game_kit::GameFolder folder;
  game_kit::Argv args({"-g", folder.root()});
  static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
  CommandLine cmdLine(args.argc(), args.argv(), noInstall);
  {
    Resources res(dev);
    Morrak game;
    Vantor::SystemApi::Window* win = Vantor::SystemApi::createWindow(nullptr, 160, 90);
    {
      Vantor::Swapchain sw(dev, win);
      Renderer renderer(sw);
      Shaders::inst();
      const skarda::Mesh land =
          game_kit::meshes::worldMesh({{-1000, 0, -1000}, {1000, 0, -1000}, {0, 0, 1000}}, {{0, 1, 2}});
      const PackedMesh packedLand(land, PackedMesh::PK_VisualLnd);
      const StaticMesh mesh = twoMeshletMesh();
      World world("ALLOC.ZEN");
      {
        WorldView view(world, packedLand);
        RendererAccess::prepareUniforms(renderer, view);
        std::vector<MeshObjects::Mesh> objects;
        for (size_t i = 0; i < 300; ++i) {
          // The objects that move below are drawn as movable ones, as characters and doors are: a
          // static object that moves rebuilds the ray-traced scene, which a device with ray queries
          // does with new structures.
          objects.emplace_back(*view.objGroup, mesh, 0, i % 20 != 0);
          Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
          m.translate(float(i % 30) * 40.f - 600.f, float(i / 30) * 15.f, 500.f);
          objects.back().setObjMatrix(m);
        }
        skarda::VLight lightVob;
        lightVob.range = 500;
        LightGroup::Light light = view.addLight(lightVob);
        light.setPosition(0, 100, 400);

        Camera camera;
        Vantor::Attachment result = dev.attachment(Vantor::TextureFormat::RGBA8, 160, 90);
        Vantor::CommandBuffer cmd[2] = {dev.commandBuffer(), dev.commandBuffer()};
        uint8_t fId    = 0;
        uint64_t tick  = 1000;
        float shift    = 0;
        auto frame     = [&] {
          // Every 20th object moves, as characters and doors do between frames.
          shift += 1;
          for (size_t i = 0; i < objects.size(); i += 20) {
            Vantor::Matrix4x4 m = objects[i].objMatrix();
            m.translate(1, 0, 0);
            objects[i].setObjMatrix(m);
          }
          light.setPosition(shift, 100, 400);
          {
            auto enc = cmd[fId].startEncoding(dev);
            RendererAccess::drawScene(renderer, result, enc, fId, view, camera, tick);
          }
          dev.submit(cmd[fId]).wait();
          fId ^= 1;
          tick += 16;
        };
        for (int i = 0; i < 6; ++i) frame();
        const size_t before = allocationCount();
        for (int i = 0; i < 20; ++i) frame();
        EXPECT_EQ(allocationCount() - before, 0u);
        dev.waitIdle();
      }
    }
    Vantor::SystemApi::destroyWindow(win);
  }
}

}  // namespace
