// Anti-aliasing of the scene on its way into the display image: edges, shapes, then the blended
// pixels drawn over the tone-mapped picture.
#include "renderer.h"

#include "graphics/worldview.h"
#include "morrak.h"
#include "resources.h"

#include <algorithm>

// Along each axis a group advances by two pixels per thread less four, and the group count is
// rounded up so the last partial block is covered too. With 16 x 16 threads the step is 28 pixels,
// so a 1920 x 1080 image needs 69 x 39 groups, which reach 1932 x 1092 pixels.
Vantor::IVec3 Renderer::cmaa2EdgeDispatch(uint32_t w, uint32_t h, const Vantor::IVec3& groupSize) {
  // A group smaller than 3 x 3 threads covers no inner block at all.
  const uint32_t cx = uint32_t(std::max(2 * groupSize.x - 4, 1));
  // The clamp runs on signed values before the cast: a size of 2 gives 0 and a size of 1 gives -2,
  // and both become 1 rather than a zero divisor or a huge unsigned step.
  const uint32_t cy = uint32_t(std::max(2 * groupSize.y - 4, 1));
  return Vantor::IVec3(int((w + cx - 1) / cx), int((h + cy - 1) / cy), 1);
}

void Renderer::drawCMAA2(Vantor::Attachment& result, Vantor::Encoder<Vantor::CommandBuffer>& cmd,
                         const WorldView& wview) {
  // The preset comes from the options and is used as an index, so its range is tested before the
  // array is read. Without a program or the control buffer, plain tone mapping still fills the
  // result.
  const uint32_t preset = Morrak::options().aaPreset;
  const bool ready      = preset < shaders.cmaa2EdgeColor2x2Presets.size() &&
                     !shaders.cmaa2EdgeColor2x2Presets[preset].isEmpty() && !shaders.cmaa2ProcessCandidates.isEmpty() &&
                     !shaders.cmaa2DeferredColorApply2x2.isEmpty() && !cmaa2.controlBuffer.isEmpty();
  if (!ready) {
    drawTonemapping(result, cmd, wview);
    return;
  }
  const Vantor::ComputePipeline& edges = shaders.cmaa2EdgeColor2x2Presets[preset];
  // The set is bound anew for each of the three passes. This matters most after drawTonemapping,
  // which puts sceneLinear at slot 1, where these passes expect workingEdges.
  auto bindWorkingSet = [&]() {
    cmd.setBinding(0, sceneLinear, Vantor::Sampler::bilinear(Vantor::ClampMode::ClampToEdge));
    cmd.setBinding(1, cmaa2.workingEdges, Vantor::Sampler::nearest(), 0);
    cmd.setBinding(2, cmaa2.shapeCandidates);
    cmd.setBinding(3, cmaa2.deferredBlendLocationList);
    cmd.setBinding(4, cmaa2.deferredBlendItemList);
    cmd.setBinding(5, cmaa2.deferredBlendItemListHeads, Vantor::Sampler::nearest(), 0);
    cmd.setBinding(6, cmaa2.controlBuffer);
  };

  cmd.setFramebuffer({});
  cmd.setDebugMarker("CMAA2 & Tonemapping");
  bindWorkingSet();
  cmd.setBinding(7, cmaa2.indirectBuffer);
  cmd.setPipeline(edges);
  const Vantor::IVec3 n = cmaa2EdgeDispatch(uint32_t(sceneLinear.w()), uint32_t(sceneLinear.h()), edges.workGroupSize());
  cmd.dispatch(size_t(n.x), size_t(n.y), size_t(n.z));

  bindWorkingSet();
  cmd.setBinding(7, cmaa2.indirectBuffer);
  cmd.setPipeline(shaders.cmaa2ProcessCandidates);
  // The dispatch arguments are three 32-bit counts at byte 0 of the indirect buffer, so the draw
  // arguments used at the end start at byte 12.
  cmd.dispatchIndirect(cmaa2.indirectBuffer, 0);

  // Tone mapping has to come before the last draw: it opens the framebuffer on the result and
  // discards the old contents, and the blended pixels are then drawn into that same framebuffer.
  drawTonemapping(result, cmd, wview);

  bindWorkingSet();
  // These are the values drawTonemapping pushes, so the redrawn pixels get the same brightness,
  // contrast and gamma as their neighbours.
  cmd.setPushData(videoSettings(settings));
  cmd.setPipeline(shaders.cmaa2DeferredColorApply2x2);
  cmd.drawIndirect(cmaa2.indirectBuffer, 12);
}
