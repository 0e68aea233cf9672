#include "renderer.h"

#include "graphics/hizpyramid.h"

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
