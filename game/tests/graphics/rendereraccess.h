/*
 * Gives tests static functions that reach into a Renderer's members: some return references or
 * sizes of its targets, some report which path it chose, and some run its passes. The struct holds
 * no state; what a call sees is whatever the renderer last made. Image sizes read before the first
 * frame or after a resize may therefore differ from those read later. The pass functions record
 * into the caller's encoder and leave submitting and waiting to the caller.
 */
#pragma once

#include <array>

#include "graphics/renderer.h"
#include "graphics/worldview.h"

#include <Vantor/graphics/texturecast.h>

// The renderer's insides, for tests that record its frame over a world view of their own and look
// at the targets it made.
struct RendererAccess {
  // Records a whole scene frame into result, for a view and camera of the test's choosing. fId
  // selects the frame slot and tick is the time passed on to the renderer.
  static void drawScene(Renderer& r, Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd,
                        uint8_t fId, WorldView& wv, const Camera& cam, uint64_t tick) {
    r.drawScene(result, cmd, fId, wv, cam, tick);
  }
  // The references returned here and below point at the renderer's own members, so they show later
  // changes and must not outlive it. The index is not checked.
  static const Frustrum& frustrum(const Renderer& r, size_t i) { return r.frustrum[i]; }
  static const Vantor::ZBuffer& shadowMap(const Renderer& r, size_t i) { return r.shadowMap[i]; }
  static const Vantor::ZBuffer& zbuffer(const Renderer& r) { return r.zbuffer; }
  static const Vantor::ZBuffer& zbufferUi(const Renderer& r) { return r.zbufferUi; }
  static const Vantor::Vec3& clipInfo(const Renderer& r) { return r.clipInfo; }
  static const Vantor::Matrix4x4& viewProj(const Renderer& r) { return r.viewProj; }
  // The choice actually in use, which a test can compare with the logged path line.
  static Renderer::SunLight sunChoice(const Renderer& r) { return r.shadow.choice; }
  static Renderer::PointLight pointChoice(const Renderer& r) { return r.lights.choice; }
  static const Vantor::RenderPipeline* sunPso(const Renderer& r) { return r.shadow.directLightPso; }
  static const Vantor::RenderPipeline* pointPso(const Renderer& r) { return r.lights.directLightPso; }
  static const Shaders& shaders(const Renderer& r) { return r.shaders; }
  static void prepareUniforms(Renderer& r, WorldView& wv) { r.prepareUniforms(wv); }
  // There is no separate flag; the control buffer being allocated is what tells that the
  // anti-aliasing resources exist.
  static bool hasCmaa2(const Renderer& r) { return !r.cmaa2.controlBuffer.isEmpty(); }
  static const Vantor::StorageImage& hiZ(const Renderer& r) { return r.hiz.hiZ; }
  static bool hiZCounterIsImage(const Renderer& r) { return !r.hiz.counter.isEmpty(); }
  // The counter lives either in an image or in a buffer. The buffer is reported as a row of 4-byte
  // elements: 16 bytes give 4 x 1.
  static Vantor::Size hiZCounterSize(const Renderer& r) {
    return r.hiz.counter.isEmpty() ? Vantor::Size(int(r.hiz.counterBuf.byteSize() / 4), 1)
                                   : Vantor::Size(r.hiz.counter.w(), r.hiz.counter.h());
  }
  static Vantor::StorageImage& swrOutput(Renderer& r) { return r.swr.outputImage; }
  // The traced shadows' images: 0 the sun mask, 1 and 2 the meshlet and triangle bins, 3 the
  // 16-pixel counters, 4 the point-light colour, 5 the light tiles.
  static Vantor::Size rtsmImage(const Renderer& r, int i) {
    const Vantor::StorageImage* all[] = {&r.rtsm.outputImage, &r.rtsm.meshTiles,      &r.rtsm.primTiles,
                                         &r.rtsm.dbg16,       &r.rtsm.outputImageClr, &r.rtsm.lightTiles};
    // i must be 0 to 5, as it indexes the table directly.
    return {all[i]->w(), all[i]->h()};
  }
  static const Vantor::Attachment& sceneDepth(const Renderer& r) { return r.sceneDepth; }
  static Vantor::TextureFormat sceneLinearFormat(const Renderer& r) {
    return textureCast(r.sceneLinear).format();
  }
  static Vantor::Size sceneLinearSize(const Renderer& r) { return {r.sceneLinear.w(), r.sceneLinear.h()}; }
  static Vantor::Size gbufNormalSize(const Renderer& r) { return {r.gbufNormal.w(), r.gbufNormal.h()}; }
  // 0 is the cloud table, 1 transmittance, 2 multiple scattering, 3 the view and 4 the view with
  // clouds; other numbers give the irradiance table.
  static Vantor::Size skyImage(const Renderer& r, int i) {
    switch (i) {
      case 0:
        return {r.sky.cloudsLut.w(), r.sky.cloudsLut.h()};
      case 1:
        return {r.sky.transLut.w(), r.sky.transLut.h()};
      case 2:
        return {r.sky.multiScatLut.w(), r.sky.multiScatLut.h()};
      case 3:
        return {r.sky.viewLut.w(), r.sky.viewLut.h()};
      case 4:
        return {r.sky.viewCldLut.w(), r.sky.viewCldLut.h()};
      default:
        return {r.sky.irradianceLut.w(), r.sky.irradianceLut.h()};
    }
  }
  static bool skyInitialised(const Renderer& r) { return r.sky.lutIsInitialized; }
  // Marks the sky tables as built without building them; clearSkyInitialised below does the
  // reverse.
  static void setSkyInitialised(Renderer& r) { r.sky.lutIsInitialized = true; }
  // The fog volumes: 0 the scattering volume, 1 the multiple-scattering one, 2 the occlusion mask
  // (depth 0 for a 2D image or an empty one).
  static std::array<int, 3> fogImage(const Renderer& r, int i) {
    const Vantor::StorageImage& img = i == 0 ? r.sky.fogLut3D : i == 1 ? r.sky.fogLut3DMs : r.sky.occlusionLut;
    // Checked first, so that the size of an image that was not made is reported as zeros.
    if (img.isEmpty()) return {0, 0, 0};
    return {img.w(), img.h(), i == 2 ? 0 : img.d()};
  }
  static Renderer::Quality fogQuality(const Renderer& r) { return r.sky.quality; }

  // The lighting section of a frame alone, "Irradiance" to "Tonemapping", over the targets the
  // last full frame left (for timing it).
  static void drawLightingSection(Renderer& r, Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd,
                                  WorldView& wv) {
    // These passes run before the framebuffer is set, since they prepare what the lighting draws
    // read. Their order, like that of the draws below, has to follow the full frame for the timing
    // to mean anything.
    r.prepareIrradiance(cmd, wv);
    r.prepareExposure(cmd, wv);
    // The ambient occlusion pass depends on the cloud shadow setting and is skipped when that is
    // off.
    if (r.settings.zCloudShadowScale) r.prepareSSAO(cmd, wv);
    r.prepareFog(cmd, wv);
    // The linear scene colour starts from zero and is kept for the later passes. Depth is attached
    // read-only, so the draws can test against the last frame's geometry without changing it.
    cmd.setFramebuffer({{r.sceneLinear, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}}, {r.zbuffer, Vantor::Readonly});
    r.drawShadowResolve(cmd, wv);
    r.drawAmbient(cmd, wv);
    r.drawLights(cmd, wv);
    r.drawSky(cmd, wv);
    // Comes after the sky and before the water, so the stashed copies do not contain the water
    // surface.
    r.stashSceneAux(cmd);
    r.drawGWater(cmd, wv);
    // Continues on the same colour, now loaded instead of cleared, and without a depth attachment
    // for the reflections and fog.
    cmd.setFramebuffer({{r.sceneLinear, Vantor::Preserve, Vantor::Preserve}});
    r.drawReflections(cmd, wv);
    r.drawFog(cmd, wv);
    // The first step that is given result; everything before it works on the renderer's own
    // targets.
    r.drawTonemapping(result, cmd, wv);
  }
  static void prepareSky(Renderer& r, Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wv) {
    r.prepareSky(cmd, wv);
  }
  static void clearSkyInitialised(Renderer& r) { r.sky.lutIsInitialized = false; }
  // Ray-tracing passes.
  static Renderer::Settings& settings(Renderer& r) { return r.settings; }
  static const Vantor::StorageImage& swrtOutput(const Renderer& r) { return r.swrt.outputImage; }
  // Makes the renderer recreate its size-dependent targets, without the window having to change.
  static void resize(Renderer& r) { r.resetSwapchain(); }

  // Virtual shadow maps: the lazily made resources (empty ones read as 0 bytes or 0 x 0).
  static size_t vsmBufferBytes(const Renderer& r, int i) {
    // Indices 0 to 3 are shadow-map buffers and 4 is the epipolar one; i is not checked.
    const Vantor::StorageBuffer* b[] = {&r.vsm.pageList, &r.vsm.pageListTmp, &r.vsm.pageTblOmni, &r.vsm.visibleLights,
                                        &r.epipolar.epipoles};
    return b[i]->isEmpty() ? 0 : b[i]->byteSize();
  }
  static std::array<int, 3> vsmImage(const Renderer& r, int i) {
    // The page data is not a storage image and so cannot stand in the table below. It is answered
    // here, and the null entry keeps the later indices in step.
    if (i == 2) return {r.vsm.pageData.w(), r.vsm.pageData.h(), 1};
    const Vantor::StorageImage* img[] = {&r.vsm.pageTbl, &r.vsm.pageHiZ, nullptr, &r.vsm.vsmDbg, &r.epipolar.epTrace};
    const Vantor::StorageImage& m     = *img[i];
    if (m.isEmpty()) return {0, 0, 0};
    // The page table and its depth pyramid, 0 and 1, report their real depth; the flat images 3
    // and 4 report 1.
    return {m.w(), m.h(), i < 2 ? m.d() : 1};
  }
};
