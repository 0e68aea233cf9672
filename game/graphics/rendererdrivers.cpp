#include "renderer.h"

#include "graphics/hizpyramid.h"
#include "graphics/rendertargets.h"
#include "graphics/worldview.h"
#include "morrak.h"

#include <Vantor/graphics/texturecast.h>

// The occluder pyramid and the software rasteriser: the images and programs each step gets, in the
// order of the frame.

void Renderer::drawHiZPyramid(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  if (hiz.hiZ.isEmpty() || zbuffer.isEmpty()) return;
  cmd.setFramebuffer({});
  cmd.setDebugMarker("HiZ-mip");
  // Atomics on R32U storage images are required of every Vulkan device, so the counters are an
  // image wherever the program runs.
  if (hiz.counter.isEmpty()) return;
  HiZPyramid::build(cmd, textureCast(zbuffer), hiz.hiZ, hiz.counter);
}

void Renderer::drawSwr(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!settings.swrEnabled || !wview.hasScene() || zbuffer.isEmpty()) return;
  const DrawClusters* clusters = wview.clusters();
  const DrawBuckets* buckets   = wview.drawBuckets();
  const SceneGlobals& sg       = *wview.sGlobal;
  RenderTargets::usesImage2d(swr.outputImage, Vantor::TextureFormat::R32U, width(), height());

  cmd.setFramebuffer({});
  cmd.setDebugMarker("SW-rendering");
  // The programs read every mesh through the buckets' bindless arrays: without them (no bindless
  // drawing, or nothing in the scene yet) there is nothing they could draw.
  if (clusters == nullptr || buckets == nullptr || clusters->ssbo().isEmpty() || buckets->desc.ibo.isEmpty() ||
      buckets->desc.vbo.isEmpty() || buckets->desc.tex.isEmpty())
    return;

  cmd.setBinding(0, swr.outputImage, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(2, gbufNormal, Vantor::Sampler::nearest());
  cmd.setBinding(3, zbuffer, Vantor::Sampler::nearest());
  cmd.setBinding(4, clusters->ssbo());
  cmd.setBinding(5, buckets->desc.ibo);
  cmd.setBinding(6, buckets->desc.vbo);
  cmd.setBinding(7, buckets->desc.tex);
  cmd.setBinding(8, Vantor::Sampler::bilinear());

  SwrPush push;
  push.meshletCount = uint32_t(clusters->ssbo().byteSize() / sizeof(DrawClusters::Cluster));
  push.znear        = sg.znear;
  cmd.setPushData(push);

  const uint32_t preset = Morrak::options().swRenderingPreset;
  if (shaders.swRendering.isEmpty()) return;
  switch (preset) {
    case 1:
      cmd.setPipeline(shaders.swRendering);
      cmd.dispatch(push.meshletCount, 1, 1);
      break;
    case 2:
      cmd.setPipeline(shaders.swRendering);
      cmd.dispatch((width() + 127) / 128, (height() + 127) / 128, 1);
      break;
    case 3: {
      const Vantor::StorageBuffer* heap = wview.instanceSsbo();
      // The program takes the last light of the list; a world without lights has nothing to shade.
      if (sg.lights == nullptr || sg.lights->isEmpty() || heap == nullptr || heap->isEmpty()) return;
      cmd.setBinding(9, *sg.lights);
      cmd.setBinding(10, *heap);
      cmd.setPipeline(shaders.swRendering);
      cmd.dispatchThreads(width(), height(), 1);
      break;
    }
    default: break;
  }
}

void Renderer::drawSwrDbg(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!settings.swrEnabled || !wview.hasScene() || swr.outputImage.isEmpty() || shaders.swRenderingDbg.isEmpty())
    return;
  const SceneGlobals& sg = *wview.sGlobal;
  cmd.setDebugMarker("SWR-dbg");
  cmd.setBinding(0, swr.outputImage, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(2, gbufDiffuse, Vantor::Sampler::nearest());
  cmd.setBinding(3, gbufNormal, Vantor::Sampler::nearest());
  cmd.setBinding(4, zbuffer, Vantor::Sampler::nearest());
  cmd.setPipeline(shaders.swRenderingDbg);
  cmd.draw(nullptr, 0, 3);
}
