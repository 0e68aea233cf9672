// The deferred light of the frame over the G-buffer into the scene colour, and the tone mapping
// of the scene colour into the result.
#include "renderer.h"

#include "graphics/worldview.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <algorithm>

Renderer::VideoSettings Renderer::videoSettings(const Settings& s) {
  VideoSettings v;
  v.brightness  = (s.zVidBrightness - 0.5f) * 0.1f;
  v.contrast    = std::max(0.01f, 1.5f - s.zVidContrast);
  v.gamma       = 0.45454544f / std::max(0.01f, 2.f * s.zVidGamma);
  v.mulExposure = 1.f;
  return v;
}

void Renderer::drawShadowResolve(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview) {
  if (!wview.hasScene()) return;
  const Vantor::RenderPipeline* pso = shadow.directLightPso;
  // The ray-query, virtual-shadow and ray-traced sun come with their own passes; until then the
  // cascades light the scene.
  if (pso == nullptr || pso->isEmpty()) pso = &shaders.directLightSh;
  // Until the traced chains have written a sun mask the cascades keep the sun.
  if (pso == &shaders.rtsmDirectLight && rtsm.outputImage.isEmpty()) pso = &shaders.directLightSh;
  if (pso->isEmpty()) return;
  const SceneGlobals& sg = *wview.sGlobal;
  const bool vsmSun = pso == &shaders.vsmDirectLight;
  if (vsmSun && (sg.vsmPageTbl == nullptr || sg.vsmPageList == nullptr || sg.vsmPageData == nullptr ||
                 sg.vsmPageTbl->isEmpty() || sg.vsmPageList->isEmpty()))
    pso = &shaders.directLight;
  cmd.setDebugMarker(pso == &shaders.vsmDirectLight ? "DirectSunLight-VSM" : "DirectSunLight");
  cmd.setPushData(sg.originLwc);
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, gbufDiffuse, Vantor::Sampler::nearest());
  cmd.setBinding(2, gbufNormal, Vantor::Sampler::nearest());
  cmd.setBinding(3, zbuffer, Vantor::Sampler::nearest());
  if (pso == &shaders.directLightSh) {
    cmd.setBinding(4, *sg.shadowMap[0], Resources::shadowSampler());
    cmd.setBinding(5, *sg.shadowMap[1], Resources::shadowSampler());
  }
  // Ray-traced shadow maps: the sun mask and the point lights' image, black until traced.
  if (pso == &shaders.rtsmDirectLight) {
    cmd.setBinding(4, rtsm.outputImage, Vantor::Sampler::nearest());
    if (!rtsm.outputImageClr.isEmpty())
      cmd.setBinding(5, rtsm.outputImageClr, Vantor::Sampler::nearest());
    else
      cmd.setBinding(5, Resources::fallbackBlack(), Vantor::Sampler::nearest());
  }
  // Ray-query shadows beyond the far cascade.
  if (pso == &shaders.directLightRq) {
    cmd.setBinding(4, *sg.shadowMap[0], Resources::shadowSampler());
    cmd.setBinding(5, *sg.shadowMap[1], Resources::shadowSampler());
    bindRtScene(cmd, sg.rtScene);
  }
  if (pso == &shaders.vsmDirectLight) {
    cmd.setBinding(4, *sg.vsmPageTbl, Vantor::Sampler::nearest(), 0);
    cmd.setBinding(5, *sg.vsmPageList);
    cmd.setBinding(6, *sg.vsmPageData, Vantor::Sampler::nearest());
    cmd.setBinding(8, sg.vsmDbg, Vantor::Sampler::nearest(), 0);
  }
  cmd.setPipeline(*pso);
  if (pso == &shaders.vsmDirectLight) cmd.setPushData(settings.vsmMipBias);
  cmd.draw(nullptr, 0, 3);
}

void Renderer::drawAmbient(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview) {
  if (!wview.hasScene()) return;
  // With GI the probes light the ambient term.
  if (isGiActive() && !shaders.probeAmbient.isEmpty() && !gi.probesLighting.isEmpty()) {
    drawAmbientGi(cmd, wview);
    return;
  }
  const Vantor::RenderPipeline& pso = settings.zCloudShadowScale ? shaders.ambientLightSsao : shaders.ambientLight;
  if (pso.isEmpty()) return;
  const SceneGlobals& sg = *wview.sGlobal;
  cmd.setDebugMarker("AmbientLight");
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, gbufDiffuse, Vantor::Sampler::nearest());
  cmd.setBinding(2, gbufNormal, Vantor::Sampler::nearest());
  cmd.setBinding(3, sky.irradianceLut, Vantor::Sampler::nearest());
  if (settings.zCloudShadowScale) cmd.setBinding(4, ssao.ssaoBlur, Vantor::Sampler::nearest());
  cmd.setPipeline(pso);
  cmd.draw(nullptr, 0, 3);
}

void Renderer::drawLights(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview) {
  if (!wview.hasScene()) return;
  const Vantor::RenderPipeline* pso = lights.directLightPso;
  if (pso == nullptr || pso->isEmpty()) pso = &shaders.lights;
  const SceneGlobals& sg = *wview.sGlobal;
  if (pso->isEmpty() || sg.lights == nullptr || sg.lights->byteSize() < 32) return;
  cmd.setDebugMarker("Point lights");
  cmd.setPushData(sg.originLwc);
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, gbufDiffuse, Vantor::Sampler::nearest());
  cmd.setBinding(2, gbufNormal, Vantor::Sampler::nearest());
  cmd.setBinding(3, zbuffer, Vantor::Sampler::nearest());
  cmd.setBinding(4, *sg.lights);
  if (pso == &shaders.lightsRq) bindRtScene(cmd, sg.rtScene);
  if (pso == &shaders.lightsVsm) {
    // Without this frame's pages the plain program lights the scene.
    if (vsm.pageTblOmni.isEmpty() || sg.vsmPageData == nullptr) {
      pso = &shaders.lights;
    } else {
      cmd.setBinding(5, vsm.pageTblOmni);
      cmd.setBinding(6, *sg.vsmPageData, Vantor::Sampler::nearest());
    }
  }
  cmd.setPipeline(*pso);
  // The shaders count the lights by the buffer's size, as does the draw.
  cmd.draw(nullptr, Resources::cubeIbo(), 0, 36, 0, sg.lights->byteSize() / 32);
}

void Renderer::drawTonemapping(Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd,
                               const WorldView& /*wview*/) {
  const Vantor::RenderPipeline& pso = settings.vidResIndex != 0 ? shaders.tonemappingUpscale : shaders.tonemapping;
  // Without its program the result is still defined black, so the interface layers never blend
  // over an uninitialised image.
  if (pso.isEmpty()) {
    cmd.setFramebuffer({{result, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}});
    return;
  }
  cmd.setFramebuffer({{result, Vantor::Discard, Vantor::Preserve}});
  cmd.setDebugMarker("Tonemapping");
  cmd.setPushData(videoSettings(settings));
  cmd.setBinding(1, sceneLinear, Vantor::Sampler::nearest());
  cmd.setPipeline(pso);
  cmd.draw(nullptr, 0, 3);
}
