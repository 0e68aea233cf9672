// Ambient occlusion of the frame from the depth, blurred across like depths.
#include "renderer.h"

#include "graphics/worldview.h"

// Runs two compute passes: the first writes raw occlusion to ssaoBuf, the second reads it and
// writes ssaoBlur, so their order is fixed. The depth and G-buffer images must be filled before
// the call.
void Renderer::prepareSSAO(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!wview.hasScene()) return;
  if (shaders.ssao.isEmpty() || shaders.ssaoBlur.isEmpty() || ssao.ssaoBuf.isEmpty()) return;
  struct Push {
    Vantor::Matrix4x4 proj;
    Vantor::Matrix4x4 projInv;
  } push;
  push.proj    = proj;
  // inverse() works in place, so projInv starts as a copy and the renderer's own proj stays
  // intact.
  push.projInv = proj;
  push.projInv.inverse();
  const SceneGlobals& sg = *wview.sGlobal;

  cmd.setFramebuffer({});
  cmd.setDebugMarker("SSAO");
  cmd.setBinding(0, ssao.ssaoBuf, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(2, gbufDiffuse, Vantor::Sampler::nearest());
  cmd.setBinding(3, gbufNormal, Vantor::Sampler::nearest());
  cmd.setBinding(4, zbuffer, Vantor::Sampler::nearest());
  cmd.setPushData(push);
  cmd.setPipeline(shaders.ssao);
  cmd.dispatchThreads(size_t(ssao.ssaoBuf.w()), size_t(ssao.ssaoBuf.h()), 1);

  // ssaoBuf turns from output to input here, moving from slot 0 to slot 2.
  cmd.setBinding(0, ssao.ssaoBlur, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(2, ssao.ssaoBuf, Vantor::Sampler::nearest());
  cmd.setBinding(3, zbuffer, Vantor::Sampler::nearest());
  cmd.setPipeline(shaders.ssaoBlur);
  cmd.dispatchThreads(size_t(ssao.ssaoBlur.w()), size_t(ssao.ssaoBlur.h()), 1);
}
