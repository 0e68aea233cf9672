/*
 * Records a whole frame, from the state of the world to the image with its interface layers. The
 * draw that takes an image index chooses between a cleared background for video and the scene,
 * then puts the layers on top. The scene goes through the draw that takes an attachment, which
 * clears to black when it has nothing to show, and on to drawScene, where the order of the passes
 * is fixed. Offscreen pictures enter at that same attachment draw, so they run the same passes and
 * can repeat the layers remembered from the last frame.
 */
#include "renderer.h"

#include "camera.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "resources.h"
#include "ui/inventorymenu.h"
#include "ui/videowidget.h"
#include "world/world.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>

#include <string>

namespace {

const Vantor::Vec4 transparentBlack(0, 0, 0, 0);

}  // namespace

void Renderer::draw(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t cmdId, size_t imgId,
                    Vantor::VectorImage::Mesh& uiLayer, Vantor::VectorImage::Mesh& numOverlay,
                    InventoryMenu& inventory, VideoWidget& video) {
  Vantor::Attachment& result = swapchain[imgId];
  // The lowest bit picks one of two slots, so ids 0 and 2 share slot 0. Pointers are stored, not
  // copies: the meshes must stay alive for as long as drawLayers may use them.
  const uint8_t slot         = cmdId & 1;
  lastUi[slot]               = &uiLayer;
  lastNum[slot]              = &numOverlay;

  // A running video replaces the scene entirely; the clear gives the interface a defined
  // background to blend over.
  if (video.isActive())
    cmd.setFramebuffer({{result, transparentBlack, Vantor::Preserve}});
  else
    draw(result, cmd, cmdId);

  cmd.setFramebuffer({{result, Vantor::Preserve, Vantor::Preserve}});
  cmd.setDebugMarker("UI");
  uiLayer.draw(cmd);

  if (inventory.isOpen() != InventoryMenu::State::Closed) {
    // Without a depth buffer of its own the inventory borrows the scene's and clears it to 1. That
    // is possible because the scene passes of this frame are already recorded.
    Vantor::ZBuffer& depth = zbufferUi.isEmpty() ? zbuffer : zbufferUi;
    cmd.setFramebuffer({{result, Vantor::Preserve, Vantor::Preserve}}, {depth, 1.f, Vantor::Preserve});
    cmd.setDebugMarker("Inventory");
    inventory.draw(cmd);
    // Reopening the framebuffer without depth keeps the counters from being hidden by the item
    // models.
    cmd.setFramebuffer({{result, Vantor::Preserve, Vantor::Preserve}});
    cmd.setDebugMarker("Inventory-counters");
    numOverlay.draw(cmd);
  }
}

void Renderer::draw(Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  Morrak* game     = Morrak::inst();
  WorldView* wview = game != nullptr ? game->worldView() : nullptr;
  Camera* camera   = game != nullptr ? game->camera() : nullptr;
  World* world     = game != nullptr ? game->world() : nullptr;
  // The world is not needed to draw: without one the tick count is simply 0. The other three are
  // required, and if one is lacking the image is still cleared.
  if (wview == nullptr || camera == nullptr || zbuffer.isEmpty()) {
    cmd.setFramebuffer({{result, transparentBlack, Vantor::Preserve}});
    return;
  }
  drawScene(result, cmd, fId, *wview, *camera, world != nullptr ? world->tickCount() : 0);
}

void Renderer::drawScene(Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId,
                         WorldView& wview, const Camera& camera, uint64_t tickCount) {
  if (requiresTlas()) wview.updateRtScene();
  wview.updateLights();
  // The camera matrices must be refreshed before makeFrustrums, which builds the culling volumes
  // from viewProj and shadowMatrix; the view then takes those volumes for its visibility passes.
  updateCamera(camera, &wview);
  const Vantor::Vec3 sunDir = wview.mainLightDir();
  makeFrustrums(sunDir);

  wview.updateFrustrum(frustrum);
  wview.preFrameUpdate(camera, tickCount, fId);
  wview.prepareGlobals(cmd, fId);
  wview.visibilityPass(cmd, 0);
  prepareSky(cmd, wview);
  // This is the one place in the scene passes where the depth is cleared. The occluders fill it,
  // and the second visibility pass has to wait for the pyramid made from it.
  cmd.setFramebuffer({}, {zbuffer, 1.f, Vantor::Preserve});
  cmd.setDebugMarker("HiZ-occluders");
  wview.drawHiZ(cmd);
  // The pyramid of the occluders' depth, for the main view's culling just below.
  drawHiZPyramid(cmd);
  wview.visibilityPass(cmd, 1);

  // The colour targets are cleared but the depth is kept, so the geometry is drawn against the
  // occluders' depth already there.
  cmd.setFramebuffer(
      {{gbufDiffuse, transparentBlack, Vantor::Preserve}, {gbufNormal, transparentBlack, Vantor::Preserve}},
      {zbuffer, Vantor::Preserve, Vantor::Preserve});
  cmd.setDebugMarker("GBuffer");
  wview.drawGBuffer(cmd, fId);

  drawShadowMap(cmd, fId, wview, sunDir);
  // The epipolar slices and the virtual shadow pages, which run only at the volumetric qualities.
  if (sky.quality == Quality::VolumetricLQ || sky.quality == Quality::VolumetricHQ) {
    prepareEpipolar(cmd, wview);
    drawVsm(cmd, wview);
  }
  // The software rasteriser, when the game started with one of its presets.
  drawSwr(cmd, wview);
  // Ray-traced shadows: the sun chain first, then the point lights.
  drawRtsm(cmd, wview);
  drawRtsmOmni(cmd, wview);
  drawSwRT(cmd, wview);
  prepareIrradiance(cmd, wview);
  prepareExposure(cmd, wview);
  if (settings.zCloudShadowScale) prepareSSAO(cmd, wview);
  prepareFog(cmd, wview);
  prepareGi(cmd, wview);
  // Virtual and ray-traced shadows, ray tracing, irradiance, exposure, ambient occlusion, the fog
  // tables and the GI probes follow the cascades.

  // Cleared rather than discarded while no sky pass writes the pixels without geometry.
  cmd.setFramebuffer({{sceneLinear, transparentBlack, Vantor::Preserve}}, {zbuffer, Vantor::Readonly});
  drawShadowResolve(cmd, wview);
  drawAmbient(cmd, wview);
  // The traced image of the point lights is handed to drawShadowResolve's ray-traced program, so
  // the ordinary light volumes are drawn only while tracing is off or has produced no such image.
  if (!settings.rtsmEnabled || rtsm.outputImageClr.isEmpty()) drawLights(cmd, wview);
  drawSky(cmd, wview);

  // The copy is taken after the sky and before water and translucent surfaces, so it holds neither
  // of them. It switches the framebuffer, which is why the scene target is set again further down.
  stashSceneAux(cmd);
  drawGWater(cmd, wview);

  cmd.setFramebuffer({{sceneLinear, Vantor::Preserve, Vantor::Preserve}},
                     {zbuffer, Vantor::Preserve, Vantor::Preserve});
  drawSunMoon(cmd, wview);
  cmd.setDebugMarker("Translucent");
  wview.drawTranslucent(cmd, fId);
  drawSwrDbg(cmd, wview);

  cmd.setFramebuffer({{sceneLinear, Vantor::Preserve, Vantor::Preserve}});
  drawReflections(cmd, wview);
  if (camera.isInWater())
    drawUnderwater(cmd, wview);
  else
    drawFog(cmd, wview);
  // Either branch reads sceneLinear and writes the result, so anything meant to be tone-mapped has
  // to be in the scene colour by now.
  if (settings.aaEnabled)
    drawCMAA2(result, cmd, wview);
  else
    drawTonemapping(result, cmd, wview);

  wview.postFrameupdate();
}

// Without a view there is no light direction, and the shadow matrices keep their values from the
// previous call.
void Renderer::updateCamera(const Camera& camera, const WorldView* wview) {
  proj        = camera.projective();
  viewProj    = camera.viewProj();
  viewProjLwc = camera.viewProjLwc();
  if (wview != nullptr) {
    const Vantor::Vec3 ldir = wview->mainLightDir();
    for (size_t i = 0; i < 2; ++i) shadowMatrix[i] = camera.viewShadow(ldir, i);
    shadowMatrixVsm = camera.viewShadowVsm(ldir);
  }
  const float zNear = camera.zNear(), zFar = camera.zFar();
  // For a depth d from 0 to 1, x / (d * y + z) gives back the distance. With near 10 and far 1000
  // the vector is (10000, -990, 1000): depth 0 gives 10 and depth 1 gives 10000 / 10 = 1000.
  clipInfo = Vantor::Vec3(zNear * zFar, zNear - zFar, zFar);
}

// Once the sun is at or under the threshold the shadow frustums are emptied instead of built. The
// loop counts on V_Shadow0 and V_Shadow1 being the indices 0 and 1.
void Renderer::makeFrustrums(const Vantor::Vec3& sunDir) {
  if (sunDir.y > SunBelowHorizon) {
    for (size_t i = 0; i < 2; ++i)
      frustrum[i].make(shadowMatrix[i], int32_t(shadowMap[i].w()), int32_t(shadowMap[i].h()));
  } else {
    frustrum[SceneGlobals::V_Shadow0].clear();
    frustrum[SceneGlobals::V_Shadow1].clear();
  }
  frustrum[SceneGlobals::V_Main].make(viewProj, int32_t(zbuffer.w()), int32_t(zbuffer.h()));
  // These are copies, so they must follow the frustums they come from; with the sun down V_Vsm is
  // therefore cleared as well.
  frustrum[SceneGlobals::V_HiZ] = frustrum[SceneGlobals::V_Main];
  frustrum[SceneGlobals::V_Vsm] = frustrum[SceneGlobals::V_Shadow1];
}

void Renderer::drawShadowMap(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId, WorldView& wview,
                             const Vantor::Vec3& sunDir) {
  for (uint8_t i = 0; i < 2; ++i) {
    if (shadowMap[i].isEmpty()) continue;
    // The clear runs even when the sun is down, so no shadows of an earlier frame stay in the map.
    // Its value is 0, the opposite end from the scene depth's 1.
    cmd.setFramebuffer({}, {shadowMap[i], 0.f, Vantor::Preserve});
    cmd.setDebugMarker("ShadowMap #" + std::to_string(i));
    if (sunDir.y > SunBelowHorizon) wview.drawShadow(cmd, fId, i);
  }
}

void Renderer::stashSceneAux(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  // The pass samples the depth buffer, so on a device that cannot sample its format both copies
  // are left untouched.
  if (!Resources::device().properties().hasSamplerFormat(zBufferFormat)) return;
  // The old contents can be discarded because the three vertices drawn below form one triangle
  // over the whole target.
  cmd.setFramebuffer(
      {{sceneOpaque, Vantor::Discard, Vantor::Preserve}, {sceneDepth, Vantor::Discard, Vantor::Preserve}});
  cmd.setDebugMarker("Stash scene");
  cmd.setBinding(0, sceneLinear, Vantor::Sampler::nearest());
  cmd.setBinding(1, zbuffer, Vantor::Sampler::nearest());
  cmd.setPipeline(shaders.stash);
  cmd.draw(nullptr, 0, 3);
}

// The picture has the size of the scene's depth buffer, not of the window, and carries no
// interface. The lower bound of 1 avoids an image of zero size.
Vantor::Attachment Renderer::screenshoot(uint8_t frameId) {
  const Vantor::Size sz = zbuffer.isEmpty() ? internalResolution() : Vantor::Size(zbuffer.w(), zbuffer.h());
  return renderOffscreen(frameId, uint32_t(std::max(sz.w, 1)), uint32_t(std::max(sz.h, 1)), false);
}

// In contrast to screenshoot, this takes the window's size and adds the remembered layers.
Vantor::Attachment Renderer::shownFrame(uint8_t frameId) {
  return renderOffscreen(frameId, uint32_t(std::max(int(swapchain.w()), 1)),
                         uint32_t(std::max(int(swapchain.h()), 1)), true);
}

// Renders the scene again and blocks until the device has finished, so the returned image is
// complete. The wait at the start keeps frames still in flight from sharing the per-frame data of
// frameId with this one.
Vantor::Attachment Renderer::renderOffscreen(uint8_t frameId, uint32_t w, uint32_t h, bool withLayers) {
  auto& device = Resources::device();
  device.waitIdle();
  auto img = device.attachment(Vantor::TextureFormat::RGBA8, w, h);
  auto cmd = device.commandBuffer();
  {
    auto enc = cmd.startEncoding(device);
    draw(img, enc, frameId);
    if (withLayers) {
      enc.setFramebuffer({{img, Vantor::Preserve, Vantor::Preserve}});
      drawLayers(enc, frameId & 1);
    }
  }
  device.submit(cmd).wait();
  return img;
}

// A slot stays null until a frame has been drawn with it. The order matches the frame's: interface
// first, counters over it.
void Renderer::drawLayers(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t slot) const {
  if (lastUi[slot] != nullptr) lastUi[slot]->draw(cmd);
  if (lastNum[slot] != nullptr) lastNum[slot]->draw(cmd);
}
