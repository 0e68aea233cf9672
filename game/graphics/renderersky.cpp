// The sky's tables, the frame's irradiance and exposure from them, and the sky behind the scene.
#include "renderer.h"

#include "graphics/sky/sky.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/graphics/device.h>

#include <algorithm>

namespace {

struct LutSize {
  float w, h;
};

LutSize sizeOf(const Vantor::Attachment& a) {
  return {float(a.w()), float(a.h())};
}

}  // namespace

// resetSkyFog stores the result in sky.quality, and the passes read that instead of the setting,
// so a changed setting has no effect on them until resetSkyFog runs.
Renderer::Quality Renderer::fogQuality(bool zFogRadial) {
  return zFogRadial ? Quality::VolumetricHQ : Quality::VolumetricLQ;
}

// Rebuilds the fog volumes only when the quality changes or the occlusion map no longer has the
// internal resolution. The low quality makes no such map and its volume has a fixed size, so a
// resize alone leaves it in place.
void Renderer::resetSkyFog() {
  const Quality q       = fogQuality(settings.zFogRadial);
  const Vantor::Size in = internalResolution();
  if (q == sky.quality &&
      (sky.occlusionLut.isEmpty() || (sky.occlusionLut.w() == in.w && sky.occlusionLut.h() == in.h)))
    return;
  sky.quality = q;
  Resources::recycle(std::move(sky.fogLut3D));
  Resources::recycle(std::move(sky.fogLut3DMs));
  Resources::recycle(std::move(sky.occlusionLut));
  // The static tables are made again on the next frame for the new quality.
  sky.lutIsInitialized = false;
  auto& device = Resources::device();
  if (q == Quality::VolumetricHQ) {
    // The sun's volume takes the four-channel format as well: the separable program writes both
    // volumes in one declared format, and a packed RGB format is not always samplable as a
    // storage image where it can be rendered to.
    sky.fogLut3D     = device.image3d(sky.lutRGBAFormat, 128, 64, 32);
    sky.fogLut3DMs   = device.image3d(sky.lutRGBAFormat, 128, 64, 32);
    sky.occlusionLut = device.image2d(Vantor::TextureFormat::R32U, uint32_t(std::max(in.w, 1)),
                                      uint32_t(std::max(in.h, 1)));
  } else {
    sky.fogLut3D = device.image3d(sky.lutRGBAFormat, 160, 90, 64);
  }
}

// Fills the fog volumes from the tables that prepareSky makes, so it must run after it and before
// drawFog and drawSky, which sample the volumes. At high quality it also sees to the occlusion
// map.
void Renderer::prepareFog(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!wview.hasScene()) return;
  const bool hq = sky.quality == Quality::VolumetricHQ;
  const Vantor::ComputePipeline& pso = hq ? shaders.fogViewLutSep : shaders.fogViewLut3d;
  if (pso.isEmpty() || sky.fogLut3D.isEmpty() || (hq && sky.fogLut3DMs.isEmpty())) return;
  const SceneGlobals& sg      = *wview.sGlobal;
  const Vantor::Sampler clamp = Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge);
  cmd.setFramebuffer({});
  cmd.setDebugMarker("Fog-LUTs");
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, sky.transLut, clamp);
  cmd.setBinding(2, sky.multiScatLut, clamp);
  cmd.setBinding(3, sky.cloudsLut, clamp);
  cmd.setBinding(4, sky.fogLut3D, Vantor::Sampler::nearest(), 0);
  if (hq) cmd.setBinding(5, sky.fogLut3DMs, Vantor::Sampler::nearest(), 0);
  cmd.setPipeline(pso);
  cmd.dispatchThreads(size_t(sky.fogLut3D.w()), size_t(sky.fogLut3D.h()), 1);

  // With virtual shadows the epipolar samples make the mask; without them (or with ray-traced
  // shadows) the far cascade does.
  if (hq && prepareFogVsm(cmd, wview)) return;
  // The far cascade is missing when virtual shadows run without global illumination or ray-traced
  // shadows, as resetShadowmap then makes none.
  if (!hq || sky.occlusionLut.isEmpty() || shaders.fogOcclusion.isEmpty() || sg.shadowMap[1] == nullptr) return;
  cmd.setBinding(2, zbuffer, Vantor::Sampler::nearest());
  cmd.setBinding(3, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(4, sky.occlusionLut, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(5, *sg.shadowMap[1], Resources::shadowSampler());
  cmd.setPipeline(shaders.fogOcclusion);
  cmd.dispatchThreads(size_t(sky.occlusionLut.w()), size_t(sky.occlusionLut.h()), 1);
}

// Draws into the framebuffer that the caller has set. The volumes are sampled with a filter here,
// where prepareFog bound them at one level for writing. A missing program or input skips the fog
// for this frame.
void Renderer::drawFog(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview) {
  if (!wview.hasScene()) return;
  const SceneGlobals& sg      = *wview.sGlobal;
  const Vantor::Sampler clamp = Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge);
  if (sky.quality == Quality::VolumetricHQ) {
    if (shaders.fog3dHQ.isEmpty() || sky.fogLut3D.isEmpty() || sky.fogLut3DMs.isEmpty() || sky.occlusionLut.isEmpty())
      return;
    cmd.setDebugMarker("Fog");
    cmd.setBinding(0, sky.fogLut3D, clamp);
    cmd.setBinding(1, sky.fogLut3DMs, clamp);
    cmd.setBinding(2, zbuffer, Vantor::Sampler::nearest());
    cmd.setBinding(3, sg.uboGlobal[SceneGlobals::V_Main]);
    cmd.setBinding(4, sky.occlusionLut, Vantor::Sampler::nearest());
    cmd.setPipeline(shaders.fog3dHQ);
    // Three vertices without a vertex buffer: the vertex program itself has to make the triangle
    // that covers the view.
    cmd.draw(nullptr, 0, 3);
    return;
  }
  if (sky.quality != Quality::VolumetricLQ || shaders.fog.isEmpty() || sky.fogLut3D.isEmpty()) return;
  cmd.setDebugMarker("Fog");
  cmd.setBinding(0, sky.fogLut3D, clamp);
  cmd.setBinding(2, zbuffer, Vantor::Sampler::nearest());
  cmd.setBinding(3, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setPipeline(shaders.fog);
  cmd.draw(nullptr, 0, 3);
}

// The tables build on each other: multiple scattering reads the transmittance, the view table
// reads both and the clouds, and the clouded view reads the view table. The first three are kept
// between frames, the last two are drawn again on each call that passes the guards.
void Renderer::prepareSky(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!wview.hasScene()) return;
  if (!wview.gSky || shaders.skyViewLut.isEmpty()) return;
  const Sky& s           = *wview.gSky;
  const SceneGlobals& sg = *wview.sGlobal;
  const Vantor::Texture2d* layers[4] = {s.dayClouds().lay[0], s.dayClouds().lay[1], s.nightClouds().lay[0],
                                        s.nightClouds().lay[1]};
  const Vantor::Sampler clamp     = Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge);
  const Vantor::Sampler& trilinear = Vantor::Sampler::trillinear();

  if (!sky.lutIsInitialized) {
    // Set only after the guards above, so a call that returned early leaves the tables to be made
    // later.
    sky.lutIsInitialized = true;
    cmd.setFramebuffer({});
    cmd.setDebugMarker("Sky LUT");
    cmd.setBinding(0, sky.cloudsLut, Vantor::Sampler::nearest(), 0);
    for (size_t i = 0; i < 4; ++i) cmd.setBinding(5 + i, *layers[i], trilinear);
    cmd.setPipeline(shaders.cloudsLut);
    cmd.dispatchThreads(2, 1, 1);

    // Discard drops the old content, as the draw replaces it; Preserve keeps the result for the
    // passes that sample it.
    cmd.setFramebuffer({{sky.transLut, Vantor::Discard, Vantor::Preserve}});
    cmd.setDebugMarker("Sky LUT");
    cmd.setPushData(sizeOf(sky.transLut));
    cmd.setPipeline(shaders.skyTransmittance);
    cmd.draw(nullptr, 0, 3);

    cmd.setFramebuffer({{sky.multiScatLut, Vantor::Discard, Vantor::Preserve}});
    cmd.setDebugMarker("Sky LUT");
    cmd.setBinding(0, sky.transLut, clamp);
    cmd.setPushData(sizeOf(sky.multiScatLut));
    cmd.setPipeline(shaders.skyMultiScattering);
    cmd.draw(nullptr, 0, 3);
  }

  cmd.setFramebuffer({{sky.viewLut, Vantor::Discard, Vantor::Preserve}});
  cmd.setDebugMarker("Sky LUT");
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, sky.transLut, clamp);
  cmd.setBinding(2, sky.multiScatLut, clamp);
  cmd.setBinding(3, sky.cloudsLut, clamp);
  cmd.setPushData(sizeOf(sky.viewLut));
  cmd.setPipeline(shaders.skyViewLut);
  cmd.draw(nullptr, 0, 3);

  cmd.setFramebuffer({{sky.viewCldLut, Vantor::Discard, Vantor::Preserve}});
  cmd.setDebugMarker("Sky LUT");
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, sky.viewLut, clamp);
  for (size_t i = 0; i < 4; ++i) cmd.setBinding(2 + i, *layers[i], trilinear);
  cmd.setPushData(sizeOf(sky.viewCldLut));
  cmd.setPipeline(shaders.skyViewCldLut);
  cmd.draw(nullptr, 0, 3);
}

// Reads the clouded view that prepareSky draws and writes the table that prepareExposure reads, so
// it belongs between the two.
void Renderer::prepareIrradiance(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!wview.hasScene()) return;
  if (shaders.irradiance.isEmpty()) return;
  cmd.setFramebuffer({});
  cmd.setDebugMarker("Irradiance");
  cmd.setBinding(0, sky.irradianceLut, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, wview.sGlobal->uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(2, sky.viewCldLut, Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge));
  cmd.setPipeline(shaders.irradiance);
  // One work group is enough, since the table has only 3 by 2 texels.
  cmd.dispatch(1, 1, 1);
}

Renderer::ExposurePush Renderer::exposurePush(const Vantor::Vec3& sunDir) {
  const float s = std::clamp(sunDir.y / 0.01f, 0.f, 1.f);
  return ExposurePush{1.5f, s * s * (3.f - 2.f * s)};
}

void Renderer::prepareExposure(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!wview.hasScene()) return;
  if (shaders.skyExposure.isEmpty()) return;
  const Vantor::Sampler clamp = Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge);
  cmd.setFramebuffer({});
  cmd.setDebugMarker("Exposure");
  cmd.setBinding(0, wview.sGlobal->uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, sky.viewCldLut, clamp);
  cmd.setBinding(2, sky.transLut, clamp);
  cmd.setBinding(3, sky.cloudsLut, clamp);
  cmd.setBinding(4, sky.irradianceLut, Vantor::Sampler::nearest());
  cmd.setPushData(exposurePush(wview.sGlobal->uboGlobalCpu.sunDir));
  cmd.setPipeline(shaders.skyExposure);
  cmd.dispatch(1, 1, 1);
}

// Uses the program that matches the fog's quality: skySep is given both volumes, sky only the
// first. It must run after prepareSky and prepareFog and draws into the caller's framebuffer.
void Renderer::drawSky(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview) {
  if (!wview.hasScene()) return;
  const Vantor::RenderPipeline& pso = sky.quality == Quality::VolumetricHQ ? shaders.skySep : shaders.sky;
  if (!wview.gSky || pso.isEmpty()) return;
  const Sky& s = *wview.gSky;
  const Vantor::Texture2d* layers[4] = {s.dayClouds().lay[0], s.dayClouds().lay[1], s.nightClouds().lay[0],
                                        s.nightClouds().lay[1]};
  const bool hq = sky.quality == Quality::VolumetricHQ;
  // The sky leaves out the fog volume's last slice, which the fog pass adds back.
  if (sky.fogLut3D.isEmpty() || (hq && sky.fogLut3DMs.isEmpty())) return;
  const Vantor::Sampler clamp = Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge);
  cmd.setDebugMarker("Sky");
  cmd.setBinding(0, wview.sGlobal->uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(3, sky.viewLut, clamp);
  cmd.setBinding(4, sky.fogLut3D, clamp);
  if (hq) cmd.setBinding(5, sky.fogLut3DMs, clamp);
  for (size_t i = 0; i < 4; ++i) cmd.setBinding(6 + i, *layers[i], Vantor::Sampler::trillinear());
  cmd.setPipeline(pso);
  cmd.draw(nullptr, 0, 3);
}

// Fills the push block for one sprite, or returns false and leaves out untouched when the body is
// not in front of the camera.
bool Renderer::sunMoonPush(SunPush& out, const Vantor::Matrix4x4& viewProject,
                           const Vantor::Matrix4x4& viewProjectLwcInv, const Vantor::Vec3& sunDir, bool isSun,
                           float size, float scale, Vantor::Size zbuf, float isNight) {
  // The moon has a fixed direction of unit length, 45 degrees above the horizon, whatever the sun
  // does.
  const Vantor::Vec3 d = isSun ? sunDir : Vantor::Vec3(-0.70710677f, 0.70710677f, 0);
  // With w at 0 the vector counts as a direction, so the camera's translation has no effect and
  // the body seems infinitely far away.
  float x = d.x, y = d.y, z = d.z, w = 0;
  viewProject.project(x, y, z, w);
  // Also keeps the divisions by z below from meeting zero.
  if (z <= 0) return false;
  // The moon gets a quarter of the size: a setting of 400 at scale 1 gives 100 pixels.
  const float px  = isSun ? size * scale : size * scale * 0.25f;
  out.sunPos      = Vantor::Vec2(x / z, y / z);
  // Clip space is 2 wide, so one pixel is 2 / width: 96 pixels at a width of 1920 give 0.1. A
  // width or height of zero counts as 1 to avoid dividing by it.
  out.sunSz       = Vantor::Vec2(2.f / float(std::max(zbuf.w, 1)) * px, 2.f / float(std::max(zbuf.h, 1)) * px);
  out.sunDir      = d;
  if (isSun) {
    // The sun's intensity rises from 0 at d.y = -0.07 to full at 0.03. At -0.02, q is 0.5 and
    // squaring leaves a quarter of the full value.
    const float q     = std::clamp((d.y + 0.07f) / 0.1f, 0.f, 1.f);
    out.GSunIntensity = Sky::GSunIntensity * 0.07f * 4.f * q * q;
  } else {
    out.GSunIntensity = Sky::GMoonIntensity * 0.4f * isNight;
  }
  out.viewProjectInv = viewProjectLwcInv;
  out.isSun          = isSun ? 1 : 0;
  return true;
}

void Renderer::drawSunMoon(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview, bool isSun) {
  if (!wview.hasScene()) return;
  if (!wview.gSky || shaders.sun.isEmpty()) return;
  const SceneGlobals& sg = *wview.sGlobal;
  SunPush push;
  const float size = isSun ? settings.sunSize : settings.moonSize;
  // On false the push block was not filled, so nothing may be drawn with it.
  if (!sunMoonPush(push, sg.uboGlobalCpu.viewProject, sg.uboGlobalCpu.viewProjectLwcInv, wview.gSky->sunLight().dir(),
                   isSun, size, internalResolutionScale(), Vantor::Size(int(zbuffer.w()), int(zbuffer.h())),
                   wview.gSky->isNight()))
    return;
  cmd.setPushData(&push, sizeof(push));
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, isSun ? wview.gSky->sunImage() : wview.gSky->moonImage(), Vantor::Sampler::anisotrophy());
  cmd.setBinding(2, sky.transLut, Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge));
  cmd.setPipeline(shaders.sun);
  cmd.draw(nullptr, 0, 6);
}

void Renderer::drawSunMoon(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview) {
  cmd.setDebugMarker("Sun&Moon");
  drawSunMoon(cmd, wview, true);
  drawSunMoon(cmd, wview, false);
}

// Runs two draws over the scene, underwaterT before underwaterS. Both programs must exist, so that
// half of the effect does not show alone. Nothing here tests whether the view is under water; that
// is up to the caller.
void Renderer::drawUnderwater(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview) {
  if (!wview.hasScene()) return;
  if (shaders.underwaterT.isEmpty() || shaders.underwaterS.isEmpty()) return;
  const SceneGlobals& sg = *wview.sGlobal;
  cmd.setDebugMarker("Underwater");
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, zbuffer, Vantor::Sampler::nearest());
  cmd.setPipeline(shaders.underwaterT);
  cmd.draw(nullptr, 0, 3);
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, zbuffer, Vantor::Sampler::nearest());
  cmd.setPipeline(shaders.underwaterS);
  cmd.draw(nullptr, 0, 3);
}

// drawSunMoon pushes the block with sizeof(push), so a new field or changed padding has to be
// matched in the programs.
static_assert(sizeof(Renderer::SunPush) == 100, "the sprite programs read a 100-byte push block");
