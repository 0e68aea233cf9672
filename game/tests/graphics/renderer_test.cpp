/*
 * Runs the renderer inside a real main window on lavapipe and checks what can be observed from
 * outside: log lines, settings, internal resolution, target sizes and pixels. Most tests call
 * open() first, which creates the window, device and renderer, then change settings through Morrak
 * and look at the renderer's state. One test records drawScene directly through RendererAccess,
 * while the last goes through whole window frames. The path-line test needs no window, as it
 * formats fixed tables.
 */
#include "../shell/mainwindowfixture.h"

#include "graphics/mesh/packedmesh.h"
#include "graphics/rendertargets.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "rendereraccess.h"
#include "ui/inventorymenu.h"

#include <game_kit/graphics/rendererrig.h>
#include <game_kit/graphics/sunclock.h>
#include <game_kit/logcapture.h>

#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Adds nothing to the window fixture; it gives these tests a suite name of their own.
class RendererTest : public mainwindowfixture::MainWindowTest {};

}  // namespace

TEST_F(RendererTest, LogsTheDeviceAndItsDepthFormatsOnce) {
  // The capture has to exist before open(), because the lines are logged while the window and
  // renderer start.
  game_kit::LogCapture log;
  open();
  const auto& props = dev->properties();
  const std::string gpu = std::string("GPU = ") + props.name;
  const std::string formats = RenderTargets::depthFormatsLine(props);
  size_t gpuLines = 0, formatLines = 0;
  for (const auto& l : log.lines()) {
    // Whole lines are compared, so a line that merely contains the text is not counted. A second
    // report would raise the count to 2.
    gpuLines += l.text == gpu;
    formatLines += l.text == formats;
  }
  EXPECT_EQ(gpuLines, 1u);
  EXPECT_EQ(formatLines, 1u);
  // Lavapipe samples every depth format: the scene takes 32-bit float, the shadows 16-bit.
  EXPECT_EQ(formats, "Depth format = Depth32F Shadow format = Depth16");
}

TEST_F(RendererTest, LogsThePathsItTakesOnce) {
  game_kit::LogCapture log;
  open();
  const Renderer& r        = probe->renderer();
  const Morrak::Options& o = Morrak::options();
  // The expected line is built from the options and choices in force after startup, so the test
  // holds on whichever paths the device supports.
  const std::string expected =
      Renderer::pathsLine({o.doMeshShading, o.doBindless, o.doRayQuery, r.currentSettings().giEnabled,
                           RendererAccess::sunChoice(r), RendererAccess::pointChoice(r)});
  std::vector<std::string> lines;
  for (const auto& l : log.lines())
    if (l.text.rfind("Paths = ", 0) == 0) lines.push_back(l.text);
  // This must stop the test on failure, since the next line indexes the vector.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], expected);
}

TEST(RendererPaths, NameEveryPathTaken) {
  using S = Renderer::SunLight;
  using P = Renderer::PointLight;
  // The rows use the enum values and flags in varied combinations, so that a swapped pair of
  // fields or a wrong label shows up in the full text.
  struct Row {
    Renderer::Paths paths;
    const char* line;
  };
  const Row rows[] = {
      {{false, false, false, false, S::Shadow, P::Plain},
       "Paths = meshlets: emulated in vertex shaders, materials: bound per bucket, ray queries: off, "
       "sun shadows: shadow maps, point-light shadows: unshadowed, GI: off"},
      {{true, true, true, true, S::RayQuery, P::RayQuery},
       "Paths = meshlets: mesh shaders, materials: bindless, ray queries: on, sun shadows: ray queries, "
       "point-light shadows: ray queries, GI: on"},
      {{false, true, true, false, S::Rtsm, P::Vsm},
       "Paths = meshlets: emulated in vertex shaders, materials: bindless, ray queries: on, sun shadows: "
       "ray-traced shadow maps, point-light shadows: virtual shadow maps, GI: off"},
      {{true, false, false, true, S::Vsm, P::Plain},
       "Paths = meshlets: mesh shaders, materials: bound per bucket, ray queries: off, sun shadows: virtual "
       "shadow maps, point-light shadows: unshadowed, GI: on"},
  };
  for (const Row& row : rows) EXPECT_EQ(Renderer::pathsLine(row.paths), row.line);
}

// The values are written after open(), and no frame is drawn before they are read back, so the
// renderer must take them over at the change itself.
TEST_F(RendererTest, SettingsAreReadAtStartAndOnEveryChange) {
  open();
  Renderer& r = probe->renderer();
  struct Row {
    const char* what;
    const char* sec;
    const char* key;
    float value;
    // Chooses between the integer and float setters; the value is stored as a float in the table
    // either way.
    bool isInt;
  };
  const Row rows[] = {
      {"env mapping", "ENGINE", "zEnvMappingEnabled", 1, true}, {"cloud shadow", "ENGINE", "zCloudShadowScale", 1, true},
      {"fog radial", "RENDERER_D3D", "zFogRadial", 0, true},     {"brightness", "VIDEO", "zVidBrightness", 0.7f, false},
      {"contrast", "VIDEO", "zVidContrast", 0.3f, false},        {"gamma", "VIDEO", "zVidGamma", 0.9f, false},
      {"sun", "SKY_OUTDOOR", "zSunSize", 1.f, false},            {"moon", "SKY_OUTDOOR", "zMoonSize", 50.f, false},
  };
  for (const Row& row : rows) {
    if (row.isInt) Morrak::settingsSetI(row.sec, row.key, int(row.value));
    else Morrak::settingsSetF(row.sec, row.key, row.value);
  }
  const Renderer::Settings& s = r.currentSettings();
  EXPECT_TRUE(s.zEnvMappingEnabled);
  EXPECT_TRUE(s.zCloudShadowScale);
  EXPECT_FALSE(s.zFogRadial);
  EXPECT_FLOAT_EQ(s.zVidBrightness, 0.7f);
  EXPECT_FLOAT_EQ(s.zVidContrast, 0.3f);
  EXPECT_FLOAT_EQ(s.zVidGamma, 0.9f);
  // The table sets the sun to 1, which is replaced by 200, whereas the moon's 50 is above the
  // limit and stays.
  EXPECT_FLOAT_EQ(s.sunSize, 200.f) << "a size of 1 or less takes the built-in one";
  EXPECT_FLOAT_EQ(s.moonSize, 50.f);
  // No row touches these two, so they show the values the renderer has without a setting.
  EXPECT_EQ(s.shadowResolution, 2048u);
  EXPECT_FLOAT_EQ(s.vsmMipBias, 0.25f);
}

TEST_F(RendererTest, InternalResolutionFollowsTheIndex) {
  open();
  Renderer& r = probe->renderer();
  const int sw = int(probe->swapchain().w()), sh = int(probe->swapchain().h());
  struct Row {
    float index;
    Vantor::Size want;
    float scale;
  };
  // The multiplication comes before the division to match integer rounding: a width of 801 gives
  // 2403 / 4 = 600 at three quarters. An index of 1.5 gives half size like 2, so the fraction is
  // not simply cut off to 1.
  const Row rows[] = {
      {0, {sw, sh}, 1.f}, {1, {sw * 3 / 4, sh * 3 / 4}, 0.75f}, {2, {sw / 2, sh / 2}, 0.5f}, {1.5f, {sw / 2, sh / 2}, 0.5f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    Morrak::settingsSetF("INTERNAL", "vidResIndex", row.index);
    EXPECT_EQ(r.internalResolution(), row.want);
    EXPECT_FLOAT_EQ(r.internalResolutionScale(), row.scale);
    EXPECT_FALSE(r.currentSettings().aaEnabled) << "no anti-aliasing preset on the command line";
  }
}

TEST_F(RendererTest, SceneFrameRunsOnTheDeviceAndStashesTheDepth) {
  open();
  Renderer& r = probe->renderer();
  World world("TEST.ZEN");
  WorldView view(world, game_kit::triangleLandscape());
  Camera camera;
  struct Row {
    const char* what;
    float vidResIndex;
    float sunY;
  };
  const Row rows[] = {{"full size, sun up", 0, 0.7f}, {"half size, sun down", 2, -0.7f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Morrak::settingsSetF("INTERNAL", "vidResIndex", row.vidResIndex);
    // The clock is set to a time when the sun has the wanted height, which makes the frame run
    // once with the sun above the horizon and once below it.
    world.setTime(game_kit::lastMorningTimeAtSunHeight(*view.gSky, row.sunY));
    // Read after the index changes, because the result image must match the new internal size.
    const Vantor::Size sz      = r.internalResolution();
    Vantor::Attachment result  = dev->attachment(Vantor::TextureFormat::RGBA8, uint32_t(sz.w), uint32_t(sz.h));
    Vantor::CommandBuffer cmd  = dev->commandBuffer();
    {
      // The inner scope ends the encoder, which has to be finished before the command buffer is
      // submitted.
      auto enc = cmd.startEncoding(*dev);
      RendererAccess::drawScene(r, result, enc, 0, view, camera, 500);
    }
    // Waiting here makes sure the frame is complete before its images are read back.
    dev->submit(cmd).wait();
    // The occluder pass clears the depth to 1 and nothing is drawn yet: the stashed copy is all 1.
    const Vantor::Pixmap depth = dev->readPixels(textureCast(RendererAccess::sceneDepth(r)));
    ASSERT_EQ(int(depth.w()), sz.w);
    std::vector<float> px(size_t(depth.w()) * depth.h());
    std::memcpy(px.data(), depth.data(), px.size() * 4);
    EXPECT_EQ(std::count(px.begin(), px.end(), 1.f), long(px.size()));
    // The tone mapping writes every pixel of the result, opaque.
    const Vantor::Pixmap shown = dev->readPixels(textureCast(result));
    const auto* b              = static_cast<const uint8_t*>(shown.data());
    size_t opaque              = 0;
    // Alpha is the fourth byte of each RGBA8 pixel. A 2 x 2 image has 16 bytes, so i takes 3, 7,
    // 11 and 15, and all four must be 255.
    for (size_t i = 3; i < shown.dataSize(); i += 4) opaque += b[i] == 255 ? 1 : 0;
    EXPECT_EQ(opaque, shown.dataSize() / 4);
  }
}

TEST_F(RendererTest, WindowFramesWithAWorldTheInventoryAndAResize) {
  open();
  // The hero has to be staged before the inventory can open for him; the frame in between draws
  // the world without a menu.
  Npc& hero = stageGame();
  frame();
  probe->inventory().open(hero);
  ASSERT_EQ(probe->inventory().isOpen(), InventoryMenu::State::Equip);
  frame();
  // At three quarters the previews get their own depth buffer of the window's size.
  Morrak::settingsSetF("INTERNAL", "vidResIndex", 1);
  // The separate depth buffer is checked after this frame, the first one drawn at the reduced size
  // with the menu open.
  frame();
  const Vantor::ZBuffer& ui = RendererAccess::zbufferUi(probe->renderer());
  EXPECT_EQ(uint32_t(ui.w()), probe->swapchain().w());
  probe->inventory().close();
  frame();
  const Vantor::Attachment shot = probe->renderer().screenshoot(probe->cmdId());
  // The screenshot has the scene's size, three quarters of the window here, and not the window's
  // own size.
  EXPECT_EQ(Vantor::Size(shot.w(), shot.h()), probe->renderer().internalResolution());
}
