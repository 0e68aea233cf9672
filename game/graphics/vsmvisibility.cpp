#include "drawcommands.h"

#include "graphics/shaders.h"
#include "graphics/visualobjects.h"
#include "graphics/worldview.h"

// The virtual-shadow view of the GPU-driven drawing: which clusters each page of the frame draws,
// and the draws themselves. The page list, page depths and lights come from the scene.

namespace {

// Work groups of the second packing pass: 128 tasks each, enough for the frame's task limit.
constexpr uint32_t packGroups = 8096;

}  // namespace

void DrawCommands::visibilityVsm(Vantor::Encoder<Vantor::CommandBuffer>& enc) {
  if (!viewReady(SceneGlobals::V_Vsm)) return;
  View& vw = views[SceneGlobals::V_Vsm];
  if (vw.vsmClusters.isEmpty() || scene.vsmPageList == nullptr || scene.vsmPageHiZ == nullptr) return;
  const size_t count = clusters.size();
  if (count == 0 || clusters.ssbo().isEmpty() || buckets.ssbo().isEmpty() || owner.instanceSsbo().isEmpty()) return;
  Shaders& sh = Shaders::inst();
  if (sh.vsmVisibilityPass.isEmpty() || sh.vsmPackDraw0.isEmpty() || sh.vsmPackDraw1.isEmpty()) return;

  enc.setFramebuffer({});
  enc.setBinding(0, scene.uboGlobal[SceneGlobals::V_Vsm]);
  enc.setBinding(1, vw.vsmClusters);
  enc.setBinding(2, owner.instanceSsbo());
  enc.setBinding(3, buckets.ssbo());
  enc.setBinding(4, vw.indirectCmd);
  enc.setBinding(5, clusters.ssbo());
  // Without lights no point-light page exists, so the program never reads the light slot; the
  // page list stands in for the empty buffer.
  const bool hasLights = scene.lights != nullptr && !scene.lights->isEmpty();
  enc.setBinding(6, hasLights ? *scene.lights : *scene.vsmPageList);
  enc.setBinding(7, *scene.vsmPageHiZ, Vantor::Sampler::nearest(), 0);
  enc.setBinding(8, *scene.vsmPageList);
  enc.setBinding(9, scene.vsmDbg, Vantor::Sampler::nearest(), 0);
  enc.setPushData(uint32_t(count));
  enc.setPipeline(sh.vsmVisibilityPass);
  // One row per level of the page table, then one for the point lights.
  enc.dispatchThreads(count, 16 + 1, 1);

  enc.setBinding(1, vw.vsmClusters);
  enc.setBinding(2, vw.visClusters);
  enc.setBinding(3, vw.indirectCmd);
  enc.setBinding(4, *scene.vsmPageList);
  enc.setBinding(5, vsmIndirectCmd);
  enc.setPipeline(sh.vsmPackDraw0);
  enc.dispatch(1, 1, 1);
  enc.setPipeline(sh.vsmPackDraw1);
  enc.dispatch(packGroups, 1, 1);
}

void VisualObjects::visibilityVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  drawCmd.visibilityVsm(cmd);
}

void WorldView::visibilityVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  if (!hasScene()) return;
  if (visuals) visuals->visibilityVsm(cmd);
}

void WorldView::drawVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  if (visuals) visuals->drawVsm(cmd);
}
