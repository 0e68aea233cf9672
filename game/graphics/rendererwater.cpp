// The water surfaces over the lit scene: their own G-buffer, and what they reflect.
#include "renderer.h"

#include "graphics/worldview.h"
#include "morrak.h"
#include "resources.h"

void Renderer::drawGWater(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!wview.hasScene()) return;
  const Vantor::Vec4 none(0, 0, 0, 0);
  // The G-buffer is cleared so that afterwards it describes the water surfaces alone: the
  // reflection pass finds the water by its hint bit there.
  cmd.setFramebuffer({{sceneLinear, Vantor::Preserve, Vantor::Preserve},
                      {gbufDiffuse, none, Vantor::Preserve},
                      {gbufNormal, none, Vantor::Preserve}},
                     {zbuffer, Vantor::Preserve, Vantor::Preserve});
  cmd.setDebugMarker("GWater");
  wview.drawWater(cmd);
}

void Renderer::drawReflections(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview) {
  if (!wview.hasScene()) return;
  const Vantor::RenderPipeline& pso =
      settings.zEnvMappingEnabled ? shaders.waterReflectionSSR : shaders.waterReflection;
  // The opaque copy is what the march reads; without it (depth not samplable) there is nothing
  // to reflect but it would read undefined images.
  if (pso.isEmpty() || sceneOpaque.isEmpty() || sky.viewCldLut.isEmpty()) return;
  const SceneGlobals& sg = *wview.sGlobal;
  cmd.setDebugMarker("Reflections");
  cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(1, sceneOpaque, Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge));
  cmd.setBinding(2, gbufDiffuse, Vantor::Sampler::nearest());
  cmd.setBinding(3, gbufNormal, Vantor::Sampler::nearest());
  cmd.setBinding(4, zbuffer, Vantor::Sampler::nearest());
  cmd.setBinding(5, sceneDepth, Vantor::Sampler::nearest());
  cmd.setBinding(6, sky.viewCldLut, Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge));
  cmd.setPipeline(pso);
  if (Morrak::options().doMeshShading) {
    // One work group per 8 x 8 tile; the tiles without water emit nothing.
    cmd.dispatchMesh((size_t(gbufDiffuse.w()) + 7) / 8, (size_t(gbufDiffuse.h()) + 7) / 8, 1);
  } else {
    cmd.draw(nullptr, 0, 3);
  }
}
