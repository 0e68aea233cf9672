/*
 * Sets up the renderer and keeps its pipelines, targets and uniforms in step with the settings.
 * Feature flags come from the options once, in the constructor, and afterwards change only through
 * the toggles; the ini values are read again on every setupSettings. That method turns both into
 * pipeline choices and then rebuilds what hangs on them. The toggles flip a flag, wait for the
 * device and rebuild, and finally reset the current world view if there is one.
 */
#include "renderer.h"

#include "graphics/rendertargets.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>
#include <Vantor/utility/log.h>

Renderer::Renderer(Vantor::Swapchain& swapchain) : swapchain(swapchain) {
  const auto& props = Resources::device().properties();
  zBufferFormat     = RenderTargets::zBufferFormat(props);
  shadowFormat      = RenderTargets::shadowFormat(props);
  sky.lutRGBFormat  = RenderTargets::skyFormat(props, sky.lutRGBFormat);
  sky.lutRGBAFormat = RenderTargets::skyFormat(props, sky.lutRGBAFormat);
  Vantor::Log::i("GPU = ", props.name);
  Vantor::Log::i(RenderTargets::depthFormatsLine(props));
  if (Morrak* game = Morrak::inst()) {
    // These bindings hold a pointer to this renderer, so each one needs its counterpart in the
    // destructor; otherwise the game would call into a destroyed object.
    game->onSettingsChanged.bind(this, &Renderer::setupSettings);
    game->toggleGi.bind(this, &Renderer::toggleGi);
    game->toggleVsm.bind(this, &Renderer::toggleVsm);
    game->toggleRtsm.bind(this, &Renderer::toggleRtsm);
  }
  const Morrak::Options& o = Morrak::options();
  // The flags have to be in place before setupSettings, because choosePipelines reads them there.
  settings.vsmEnabled      = o.doVirtualShadow;
  settings.rtsmEnabled     = o.doSoftwareShadow;
  settings.swrEnabled      = o.swRenderingPreset != 0;
  settings.swrtEnabled     = o.doSoftwareRT;
  settings.giEnabled       = o.doRtGi;
  makeSkyImages();
  setupSettings();
  // Logged after setupSettings, which fills in the two light choices.
  Vantor::Log::i(pathsLine(
      {o.doMeshShading, o.doBindless, o.doRayQuery, settings.giEnabled, shadow.choice, lights.choice}));
  // The window may be drawn, or shot, before it first reports its size.
  if (zbuffer.isEmpty()) resetSwapchain();
}

Renderer::~Renderer() {
  if (Morrak* game = Morrak::inst()) {
    game->onSettingsChanged.ubind(this, &Renderer::setupSettings);
    game->toggleGi.ubind(this, &Renderer::toggleGi);
    game->toggleVsm.ubind(this, &Renderer::toggleVsm);
    game->toggleRtsm.ubind(this, &Renderer::toggleRtsm);
  }
}

// The order is the priority: rtsm wins even when vsm is on as well. Ray queries also need
// non-uniform indexing, so a device with ray queries alone falls through to Shadow.
Renderer::SunLight Renderer::chooseSunLight(bool rtsm, bool vsm, bool rayQuery, bool nonUniformIndexing) {
  if (rtsm) return SunLight::Rtsm;
  if (vsm) return SunLight::Vsm;
  if (rayQuery && nonUniformIndexing) return SunLight::RayQuery;
  return SunLight::Shadow;
}

Renderer::PointLight Renderer::choosePointLight(bool vsm, bool rayQuery, bool nonUniformIndexing) {
  if (vsm) return PointLight::Vsm;
  if (rayQuery && nonUniformIndexing) return PointLight::RayQuery;
  return PointLight::Plain;
}

void Renderer::choosePipelines() {
  const bool rq  = Morrak::options().doRayQuery;
  const bool nui = Resources::device().properties().descriptors.nonUniformIndexing;
  shadow.choice  = chooseSunLight(settings.rtsmEnabled, settings.vsmEnabled, rq, nui);
  lights.choice  = choosePointLight(settings.vsmEnabled, rq, nui);
  // The pointers refer to pipelines inside `shaders` and own nothing. Each case must set one, as
  // the pointer otherwise keeps the previous choice.
  switch (shadow.choice) {
    case SunLight::Rtsm:
      shadow.directLightPso = &shaders.rtsmDirectLight;
      break;
    case SunLight::Vsm:
      shadow.directLightPso = &shaders.vsmDirectLight;
      break;
    case SunLight::RayQuery:
      shadow.directLightPso = &shaders.directLightRq;
      break;
    case SunLight::Shadow:
      shadow.directLightPso = &shaders.directLightSh;
      break;
  }
  switch (lights.choice) {
    case PointLight::Vsm:
      lights.directLightPso = &shaders.lightsVsm;
      break;
    case PointLight::RayQuery:
      lights.directLightPso = &shaders.lightsRq;
      break;
    case PointLight::Plain:
      lights.directLightPso = &shaders.lights;
      break;
  }
}

void Renderer::setupSettings() {
  // Kept from before the ini is read, to tell below whether the internal resolution changed.
  const float prevResIndex    = settings.vidResIndex;
  settings.zEnvMappingEnabled = Morrak::settingsGetI("ENGINE", "zEnvMappingEnabled") != 0;
  settings.zCloudShadowScale  = Morrak::settingsGetI("ENGINE", "zCloudShadowScale") != 0;
  settings.zFogRadial         = Morrak::settingsGetI("RENDERER_D3D", "zFogRadial") != 0;
  settings.zVidBrightness     = Morrak::settingsGetF("VIDEO", "zVidBrightness");
  settings.zVidContrast       = Morrak::settingsGetF("VIDEO", "zVidContrast");
  settings.zVidGamma          = Morrak::settingsGetF("VIDEO", "zVidGamma");
  settings.sunSize            = Morrak::settingsGetF("SKY_OUTDOOR", "zSunSize");
  settings.moonSize           = Morrak::settingsGetF("SKY_OUTDOOR", "zMoonSize");
  // A size of 1 or less counts as unusable and gets a fixed default, while 1.5 would be kept.
  if (settings.sunSize <= 1) settings.sunSize = 200;
  if (settings.moonSize <= 1) settings.moonSize = 400;
  settings.vidResIndex = Morrak::settingsGetF("INTERNAL", "vidResIndex");
  // Anti-aliasing needs both a preset and the full internal resolution; any scaled resolution
  // turns it off.
  settings.aaEnabled   = Morrak::options().aaPreset != 0 && settings.vidResIndex == 0;
  choosePipelines();
  // On the first call the previous value is the default 0, so a configured 0 builds no targets
  // here and the constructor does it afterwards.
  if (settings.vidResIndex != prevResIndex) resetSwapchain();
  resetSkyFog();
  resetShadowmap();
  prepareUniforms();
}

namespace {

// The setting is a float: exactly 0 and exactly 1 have their own scale, any other value halves.
int resolutionClass(float vidResIndex) {
  return vidResIndex == 0 ? 0 : vidResIndex == 1 ? 1 : 2;
}

// Null without a game or without a loaded world; the toggles then skip the view's reset.
WorldView* currentView() {
  Morrak* game = Morrak::inst();
  return game != nullptr ? game->worldView() : nullptr;
}

}  // namespace

// Computed from the current settings and window size, whereas width() and height() report the
// targets already made. The two can differ until resetSwapchain has run.
Vantor::Size Renderer::internalResolution() const {
  return RenderTargets::internalResolution(swapchain.w(), swapchain.h(),
                                           resolutionClass(settings.vidResIndex));
}

float Renderer::internalResolutionScale() const {
  return RenderTargets::internalResolutionScale(resolutionClass(settings.vidResIndex));
}

bool Renderer::requiresTlas() const {
  return Morrak::options().doRayQuery &&
         (settings.giEnabled || (!settings.rtsmEnabled && !settings.vsmEnabled));
}

void Renderer::toggleVsm() {
  if (!Shaders::isVsmSupported()) return;
  settings.vsmEnabled = !settings.vsmEnabled;
  // The GPU may still be using the resources about to be replaced, so the device has to be idle
  // before any rebuild.
  Resources::device().waitIdle();
  setupSettings();
  // Called explicitly because setupSettings does this only when vidResIndex changes, which a
  // toggle does not cause by itself.
  resetSwapchain();
  if (WorldView* wview = currentView()) wview->resetRendering();
}

// Follows the same steps as toggleVsm. The vsm flag is left alone, so with both on the sun uses
// Rtsm, and switching rtsm off brings it back to Vsm.
void Renderer::toggleRtsm() {
  if (!Shaders::isRtsmSupported()) return;
  settings.rtsmEnabled = !settings.rtsmEnabled;
  Resources::device().waitIdle();
  setupSettings();
  resetSwapchain();
  if (WorldView* wview = currentView()) wview->resetRendering();
}

void Renderer::toggleGi() {
  const auto& p = Resources::device().properties();
  // A side of 4096 texels fits 256 probe blocks of 16, the extent sampleTexel reaches with
  // maxProbes probes: probe 65535, sample 255 lands on (4095, 4095).
  if (!Morrak::options().doRayQuery || p.tex2d.maxSize < 4096 ||
      !p.hasStorageFormat(Vantor::TextureFormat::R11G11B10UF) ||
      !p.hasStorageFormat(Vantor::TextureFormat::R16))
    return;
  // GI is no input to either light choice, so the pipelines stay as they are and setupSettings is
  // not needed.
  settings.giEnabled = !settings.giEnabled;
  Resources::device().waitIdle();
  if (WorldView* wview = currentView()) wview->resetRendering();
  if (settings.giEnabled) resetShadowmap();
  prepareUniforms();
}

// The ini is not read again, so settings and pipeline choices carry over to the new world. The
// uniforms are prepared last, after the targets and the sky and fog resources have been reset.
void Renderer::onWorldChanged() {
  sky.lutIsInitialized = false;
  shaders.waitCompiler();
  resetSwapchain();
  resetSkyFog();
  prepareUniforms();
}
