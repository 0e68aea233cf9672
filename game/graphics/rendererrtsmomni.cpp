/*
 * Records the compute passes that write the point lights' contribution into rtsm.outputImageClr,
 * or fill it with black when there is nothing to light. It shares its helpers, posList and visList
 * with the sun's chain, so the two chains must run one after the other. Passes on the GPU fill
 * counts in visList, visibleLights and drawTasks that later indirect dispatches consume, which
 * fixes the order of the steps.
 */
#include "renderer.h"

#include "graphics/drawbuckets.h"
#include "graphics/drawclusters.h"
#include "graphics/rendertargets.h"
#include "graphics/worldview.h"

// The point lights' chain of ray-traced shadow maps: lights culled against the view and binned to
// 64-pixel tiles, the cube faces their pixels need, the clusters, meshlets and triangles that can
// shadow them, then per tile and light a list of triangles that every pixel traces.

namespace {

// Size of one light record; the light count is the buffer's size divided by it, so 320 bytes mean
// 10 lights.
constexpr uint64_t lightBytes = 32;
constexpr uint32_t lightTile  = 64;

uint32_t tiles(uint32_t v, uint32_t tile) {
  return (v + tile - 1) / tile;
}

// count holds the number of lights for the light culling and the number of clusters for the
// cluster culling.
struct CullPush {
  float znear    = 0;
  uint32_t count = 0;
};

struct TilePush {
  Vantor::Vec3 originLwc;
  float znear = 0;
};

}  // namespace

void Renderer::drawRtsmOmni(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!settings.rtsmEnabled || !wview.hasScene() || zbuffer.isEmpty() || shaders.rtsmClearOmni.isEmpty()) return;
  const SceneGlobals& sg = *wview.sGlobal;
  const uint32_t w = width(), h = height();
  const uint32_t lights = sg.lights == nullptr ? 0 : uint32_t(sg.lights->byteSize() / lightBytes);
  // 1920 by 1080 pixels give 30 by 17 tiles, the last row only partly covered.
  const Vantor::Size lightTiles(int(tiles(w, lightTile)), int(tiles(h, lightTile)));

  prepareRtsmCommon(wview);
  RenderTargets::usesImage2d(rtsm.outputImageClr, Vantor::TextureFormat::R11G11B10UF, w, h);
  RenderTargets::usesImage2d(rtsm.lightTiles, Vantor::TextureFormat::RG32U, lightTiles);
  // An image has at least one texel; a world without lights leaves its one bin unused.
  RenderTargets::usesImage2d(rtsm.lightBins, Vantor::TextureFormat::RG32U, std::max(lights, 1u), 1);
  RenderTargets::usesImage2d(rtsm.primTilesOmni, Vantor::TextureFormat::R32U, lightTiles);
  RenderTargets::usesImage2d(rtsm.dbg64, Vantor::TextureFormat::R32U, lightTiles);
  // An indirect dispatch reads three 32-bit group counts, 12 of these 16 bytes.
  RenderTargets::usesSsbo(rtsm.drawTasks, 16);
  // The 2 is the slot at which rtsmClearOmni gets this buffer below, so both have to change
  // together.
  RenderTargets::usesSsbo(rtsm.visibleLights, shaders.rtsmClearOmni.sizeofBuffer(2, lights));

  cmd.setFramebuffer({});
  cmd.setDebugMarker("RTSM-rendering-omni");
  // Tested after the targets are sized, so that the image exists and can be filled; returning
  // without the copy would leave old light in it.
  if (!rtsmSceneReady(wview) || lights == 0) {
    // Nothing lights the scene: the image the sun pass adds stays black.
    cmd.setBinding(0, rtsm.outputImageClr, Vantor::Sampler::nearest(), 0);
    cmd.setBinding(1, Resources::fallbackBlack(), Vantor::Sampler::nearest());
    cmd.setPipeline(shaders.copyImg);
    cmd.dispatchThreads(w, h, 1);
    return;
  }

  const auto& scene       = sg.uboGlobal[SceneGlobals::V_Main];
  const uint32_t clusters = rtsmClusterCount(wview);
  const auto nearest      = Vantor::Sampler::nearest();
  const Vantor::StorageBuffer& lightBuf = *sg.lights;

  cmd.setBinding(0, rtsm.posList);
  cmd.setBinding(1, rtsm.visList);
  cmd.setBinding(2, rtsm.visibleLights);
  cmd.setPushData(&clusters, sizeof(clusters));
  cmd.setPipeline(shaders.rtsmClearOmni);
  cmd.dispatchThreads(1, 1, 1);

  cmd.setBinding(0, scene);
  cmd.setBinding(1, lightBuf);
  cmd.setBinding(2, rtsm.visibleLights);
  cmd.setBinding(3, rtsm.visList);
  cmd.setBinding(4, hiz.hiZ, nearest);
  cmd.setBinding(5, wview.clusters()->ssbo());
  cmd.setBinding(6, rtsm.posList);
  cmd.setPushData(CullPush{sg.znear, lights});
  cmd.setPipeline(shaders.rtsmCullLights);
  cmd.dispatchThreads(lights, 1, 1);

  // The tile steps: binning, face rectangles, compaction.
  cmd.setBinding(3, zbuffer, nearest);
  cmd.setBinding(4, gbufNormal, nearest);
  cmd.setBinding(5, rtsm.lightTiles, nearest, 0);
  cmd.setBinding(7, rtsm.dbg64, nearest, 0);
  // Pushed once for the four dispatches below; those given lightTiles run a group per tile, the
  // others a thread per pixel or per light.
  cmd.setPushData(TilePush{sg.originLwc, sg.znear});
  cmd.setPipeline(shaders.rtsmLightsOmni);
  cmd.dispatch(lightTiles);
  cmd.setPipeline(shaders.rtsmBboxesOmni);
  cmd.dispatchThreads(w, h, 1);
  cmd.setPipeline(shaders.rtsmCompactOmni);
  cmd.dispatch(lightTiles);
  cmd.setPipeline(shaders.rtsmCompactLights);
  cmd.dispatchThreads(lights, 1, 1);

  // The tile steps took slots 3 and 5 for the depth and lightTiles, so visList and the clusters
  // return to them here.
  cmd.setBinding(3, rtsm.visList);
  cmd.setBinding(5, wview.clusters()->ssbo());
  cmd.setPushData(CullPush{sg.znear, clusters});
  cmd.setPipeline(shaders.rtsmCullingOmni);
  cmd.dispatchThreads(clusters, 1, 1);

  positionRtsmMeshlets(cmd, wview, scene, shaders.rtsmPositionOmni);

  // Per visible light: its meshlets, then the triangles facing it.
  cmd.setBinding(1, lightBuf);
  cmd.setBinding(2, rtsm.visibleLights);
  cmd.setBinding(6, rtsm.posList);
  cmd.setBinding(8, rtsm.lightBins, nearest, 0);
  cmd.setPipeline(shaders.rtsmMeshletOmni);
  // The group counts come from visibleLights on the GPU; the CPU knows only the number of lights
  // before culling.
  cmd.dispatchIndirect(rtsm.visibleLights, 0);
  cmd.setPipeline(shaders.rtsmBackfaceOmni);
  cmd.dispatchIndirect(rtsm.visibleLights, 0);

  cmd.setBinding(5, rtsm.lightTiles, nearest, 0);
  cmd.setBinding(9, rtsm.drawTasks);
  cmd.setBinding(10, rtsm.primTilesOmni, nearest, 0);
  cmd.setPipeline(shaders.rtsmTaskOmni);
  // One group prepares drawTasks, from which the triangle pass below takes its group counts, so
  // the two cannot change places.
  cmd.dispatch(1, 1, 1);
  cmd.setPipeline(shaders.rtsmPrimOmni);
  cmd.dispatchIndirect(rtsm.drawTasks, 0);

  cmd.setBinding(0, rtsm.outputImageClr, nearest, 0);
  cmd.setBinding(1, scene);
  cmd.setBinding(2, gbufNormal, nearest);
  cmd.setBinding(3, zbuffer, nearest);
  cmd.setBinding(4, rtsm.posList);
  cmd.setBinding(5, lightBuf);
  cmd.setBinding(6, rtsm.primTilesOmni, nearest, 0);
  cmd.setBinding(7, wview.drawBuckets()->desc.tex);
  cmd.setBinding(8, Vantor::Sampler::trillinear());
  cmd.setBinding(9, rtsm.dbg16, nearest, 0);
  cmd.setPipeline(shaders.rtsmRasterOmni);
  cmd.dispatchThreads(size_t(rtsm.outputImageClr.w()), size_t(rtsm.outputImageClr.h()), 1);
}
