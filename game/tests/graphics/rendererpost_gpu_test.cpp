// Whole scene frames on lavapipe, under the validation layer, through the water, fog and
// anti-aliasing variants the settings choose.
#include "../shell/mainwindowfixture.h"

#include "camera.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/worldview.h"
#include "rendereraccess.h"

#include <game_kit/meshes/meshfixtures.h>

#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Draws a one-triangle world through the renderer for each row of settings, two frames into one
// target, then reads that target back and counts the texels with full alpha. Fog and reflection
// choices reach the renderer through the settings store and setupSettings(), the water state
// through the camera. Colours are not compared, so a pass means that the frames ran and left the
// whole target opaque.
class RendererPostFrames : public mainwindowfixture::MainWindowTest {};

// Both objects are function statics: the returned reference outlives the view built on it, and
// mesh, constructed before packed, is destroyed after it.
const PackedMesh& landscape() {
  static const skarda::Mesh mesh =
      game_kit::meshes::worldMesh({{-100, -250, 0}, {300, 50, 0}, {0, 0, 400}}, {{0, 1, 2}});
  static const PackedMesh packed(mesh, PackedMesh::PK_VisualLnd);
  return packed;
}

}  // namespace

TEST_F(RendererPostFrames, EveryVariantRunsAndWritesTheWholePicture) {
  open({"-window", "-aa", "1"});
  Renderer& r = probe->renderer();
  World world("TEST.ZEN");
  WorldView view(world, landscape());
  Camera camera;
  const struct {
    const char* what;
    int fogRadial, envMapping;
    bool inWater;
  } rows[] = {
      {"high-quality fog, sky reflections", 1, 0, false},
      {"low-quality fog, screen-space reflections", 0, 1, false},
      {"under water", 1, 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Morrak::settingsSetI("RENDERER_D3D", "zFogRadial", row.fogRadial);
    Morrak::settingsSetI("ENGINE", "zEnvMappingEnabled", row.envMapping);
    Morrak::settingsSetF("INTERNAL", "vidResIndex", 0);
    r.setupSettings();
    ASSERT_TRUE(r.currentSettings().aaEnabled);
    camera.setInWater(row.inWater);
    const Vantor::Size sz     = r.internalResolution();
    Vantor::Attachment result = dev->attachment(Vantor::TextureFormat::RGBA8, uint32_t(sz.w), uint32_t(sz.h));
    // Two frames: the anti-aliasing's counters carry from one to the next.
    for (int f = 0; f < 2; ++f) {
      Vantor::CommandBuffer cmd = dev->commandBuffer();
      {
        auto enc = cmd.startEncoding(*dev);
        RendererAccess::drawScene(r, result, enc, uint8_t(f), view, camera, 500 + 16 * f);
      }
      // The wait finishes the frame before cmd goes out of scope and before the pixels are read
      // back.
      dev->submit(cmd).wait();
    }
    const Vantor::Pixmap shown = dev->readPixels(textureCast(result));
    const auto* b              = static_cast<const uint8_t*>(shown.data());
    size_t opaque              = 0;
    // RGBA8 keeps alpha in the fourth byte of a texel, so the walk starts at 3.
    for (size_t i = 3; i < shown.dataSize(); i += 4) opaque += b[i] == 255 ? 1 : 0;
    EXPECT_EQ(opaque, shown.dataSize() / 4);
  }
}
