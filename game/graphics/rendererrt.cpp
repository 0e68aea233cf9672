#include "renderer.h"

#include "graphics/mesh/landscape/landscape.h"
#include "graphics/rendertargets.h"
#include "graphics/worldview.h"
#include "resources.h"

#include <Vantor/graphics/device.h>

// Software ray tracing: the sun tracer of the diagnostic view over the world mesh's hierarchy.

void Renderer::drawSwRT(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!settings.swrtEnabled || !wview.hasScene() || zbuffer.isEmpty()) return;
  if (swrt.outputImage.isEmpty() || uint32_t(swrt.outputImage.w()) != width() ||
      uint32_t(swrt.outputImage.h()) != height()) {
    Resources::recycle(std::move(swrt.outputImage));
    swrt.outputImage = Resources::device().image2d(Vantor::TextureFormat::RGBA8, width(), height());
  }
  cmd.setFramebuffer({});
  cmd.setDebugMarker("Raytracing");
  // A world without a packed mesh has no hierarchy to trace: nothing is in the sun's way.
  if (!wview.land || wview.land->bvhNodes.isEmpty() || shaders.swRaytracing.isEmpty()) return;

  const SceneGlobals& sg = *wview.sGlobal;
  cmd.setPushData(sg.originLwc);
  cmd.setBinding(0, swrt.outputImage, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(2, gbufDiffuse, Vantor::Sampler::nearest());
  cmd.setBinding(3, gbufNormal, Vantor::Sampler::nearest());
  cmd.setBinding(4, zbuffer, Vantor::Sampler::nearest());
  cmd.setBinding(5, wview.land->bvhNodes);
  cmd.setPipeline(shaders.swRaytracing);
  cmd.dispatchThreads(width(), height(), 1);
}

void Renderer::bindRtScene(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const RtScene& rt) {
  // Until its first build the scene has nothing to bind; the arrays exist only where the device
  // indexes descriptors, which the alpha-tested lookups need.
  if (rt.tlas.isEmpty()) return;
  cmd.setBinding(6, rt.tlas);
  cmd.setBinding(7, Vantor::Sampler::bilinear());
  if (!rt.tex.isEmpty()) cmd.setBinding(8, rt.tex);
  if (!rt.vbo.isEmpty()) cmd.setBinding(9, rt.vbo);
  if (!rt.ibo.isEmpty()) cmd.setBinding(10, rt.ibo);
  if (!rt.rtDesc.isEmpty()) cmd.setBinding(11, rt.rtDesc);
}
