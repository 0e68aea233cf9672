/*
 * Records the compute passes that fill rtsm.outputImage with the sun's shadow mask, and holds
 * helpers that the point-light chain calls too. drawRtsm sizes its targets, clears the lists,
 * marks pages, culls clusters, transforms the surviving meshlets and narrows them per tile before
 * the last per-pixel pass. The passes hand data on through rtsm.pages, rtsm.visList and
 * rtsm.posList, so their order is fixed. Binding slots carry over between dispatches, so moving a
 * binding can change what a later program reads.
 */
#include "renderer.h"

#include "graphics/drawbuckets.h"
#include "graphics/drawclusters.h"
#include "graphics/drawcommands.h"
#include "graphics/rendertargets.h"
#include "graphics/worldview.h"

// The sun's chain of ray-traced shadow maps: pages that receive shadow, the clusters and
// meshlets over them transformed into the scratch buffer, binned per screen tile, then traced per
// pixel into the sun mask.

namespace {

// Transformed meshlets and every list of both chains; large enough for a dense scene, and only
// ever grown.
constexpr uint64_t posListBytes = 0x4000000;
constexpr uint32_t pageTblSize  = 32;
constexpr uint32_t pageMips     = 16;

// Rounds up so that a partly covered tile at the edge still counts: 1080 pixels in tiles of 32
// give 1111 / 32 = 34, where plain division gives 33. The tile size must not be zero.
uint32_t tiles(uint32_t v, uint32_t tile) {
  return (v + tile - 1) / tile;
}

// The epipole records: a storage buffer, formerly an image; either binds at the slot.
[[maybe_unused]] void bindEpipoles(Vantor::Encoder<Vantor::CommandBuffer>& cmd, size_t at, const Vantor::StorageBuffer& b) {
  cmd.setBinding(at, b);
}
[[maybe_unused]] void bindEpipoles(Vantor::Encoder<Vantor::CommandBuffer>& cmd, size_t at,
                                   const Vantor::StorageImage& img) {
  cmd.setBinding(at, img, Vantor::Sampler::nearest(), 0);
}

}  // namespace

uint32_t Renderer::rtsmClusterCount(const WorldView& wview) {
  const DrawClusters* clusters = wview.clusters();
  return clusters == nullptr ? 0 : uint32_t(clusters->ssbo().byteSize() / sizeof(DrawClusters::Cluster));
}

// Must return true before positionRtsmMeshlets runs, which dereferences these pointers unchecked.
// The null tests stand first because the && chain then stops before a member is read through a
// null pointer.
bool Renderer::rtsmSceneReady(const WorldView& wview) {
  const DrawClusters* clusters = wview.clusters();
  const DrawBuckets* buckets   = wview.drawBuckets();
  const DrawCommands* commands = wview.drawCommands();
  const Vantor::StorageBuffer* heap = wview.instanceSsbo();
  return clusters != nullptr && buckets != nullptr && commands != nullptr && heap != nullptr &&
         !clusters->ssbo().isEmpty() && !buckets->ssbo().isEmpty() && !heap->isEmpty() &&
         !buckets->desc.ibo.isEmpty() && !buckets->desc.vbo.isEmpty() && !buckets->desc.tex.isEmpty() &&
         !buckets->desc.morphId.isEmpty() && !buckets->desc.morph.isEmpty();
}

// Runs before rtsmSceneReady in both chains, so the draw commands may still be null here; the
// payload then counts as 0. The size of visList follows the buffer layout that rtsmClear declares
// at slot 1, with the payload as its element count.
void Renderer::prepareRtsmCommon(const WorldView& wview) {
  RenderTargets::usesScratch(rtsm.posList, posListBytes);
  const size_t payload = wview.drawCommands() != nullptr ? wview.drawCommands()->totalPayload() : 0;
  RenderTargets::usesSsbo(rtsm.visList, shaders.rtsmClear.sizeofBuffer(1, payload));
  RenderTargets::usesImage2d(rtsm.dbg16, Vantor::TextureFormat::R32U, tiles(width(), 16), tiles(height(), 16));
}

// Overwrites slots 0 to 2 and 5 to 11, so callers bind theirs again afterwards. The group counts
// come from the start of visList, which the culling pass has to fill on the GPU beforehand.
void Renderer::positionRtsmMeshlets(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const WorldView& wview,
                                    const Vantor::StorageBuffer& scene, const Vantor::ComputePipeline& pipeline) {
  const DrawBuckets& buckets = *wview.drawBuckets();
  const SceneGlobals& sg     = *wview.sGlobal;
  cmd.setPushData(&sg.originLwc, sizeof(sg.originLwc));
  cmd.setBinding(0, rtsm.posList);
  cmd.setBinding(1, scene);
  cmd.setBinding(2, rtsm.visList);
  cmd.setBinding(5, wview.clusters()->ssbo());
  cmd.setBinding(6, *wview.instanceSsbo());
  cmd.setBinding(7, buckets.ssbo());
  cmd.setBinding(8, buckets.desc.ibo);
  cmd.setBinding(9, buckets.desc.vbo);
  cmd.setBinding(10, buckets.desc.morphId);
  cmd.setBinding(11, buckets.desc.morph);
  cmd.setPipeline(pipeline);
  cmd.dispatchIndirect(rtsm.visList, 0);
}

void Renderer::drawRtsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!settings.rtsmEnabled || !wview.hasScene() || zbuffer.isEmpty() || shaders.rtsmClear.isEmpty()) return;
  const uint32_t w = width(), h = height();
  prepareRtsmCommon(wview);
  RenderTargets::usesImage2d(rtsm.outputImage, Vantor::TextureFormat::R8, w, h);
  RenderTargets::usesImage3d(rtsm.pages, Vantor::TextureFormat::R32U, pageTblSize, pageTblSize, pageMips);
  // One texel per 32-pixel tile: a 1920 by 1080 view gives 60 by 34.
  RenderTargets::usesImage2d(rtsm.meshTiles, Vantor::TextureFormat::RG32U, tiles(w, 32), tiles(h, 32));
  RenderTargets::usesImage2d(rtsm.primTiles, Vantor::TextureFormat::RG32U, tiles(w, 32), tiles(h, 32));
  RenderTargets::usesImage2d(rtsm.dbg32, Vantor::TextureFormat::R32U, tiles(w, 32), tiles(h, 32));

  cmd.setFramebuffer({});
  cmd.setDebugMarker("RTSM-rendering");
  // The chain reads every mesh through the buckets' bindless arrays; a scene without them yet has
  // nothing that could cast a shadow, and the sun pass falls back while the mask is missing.
  if (!rtsmSceneReady(wview)) return;

  const SceneGlobals& sg  = *wview.sGlobal;
  const auto& scene       = sg.uboGlobal[SceneGlobals::V_Vsm];
  const uint32_t clusters = rtsmClusterCount(wview);
  const auto nearest      = Vantor::Sampler::nearest();

  cmd.setBinding(0, rtsm.pages, nearest, 0);
  cmd.setBinding(1, rtsm.visList);
  cmd.setBinding(2, rtsm.posList);
  cmd.setPushData(&clusters, sizeof(clusters));
  cmd.setPipeline(shaders.rtsmClear);
  cmd.dispatchThreads(pageTblSize, pageTblSize, pageMips);

  // High-quality fog marks pages of its own besides those of the visible surfaces. This has to
  // come after the clear, which would wipe the marks, and before the culling. The epipolar images
  // can be empty, since resetSwapchain releases them.
  if (sky.quality == Quality::VolumetricHQ && !epipolar.epTrace.isEmpty() && !epipolar.epipoles.isEmpty()) {
    cmd.setBinding(0, epipolar.epTrace, nearest);
    cmd.setBinding(1, scene);
    bindEpipoles(cmd, 2, epipolar.epipoles);
    cmd.setBinding(3, rtsm.pages, nearest, 0);
    cmd.setPipeline(shaders.rtsmFogPages);
    cmd.dispatchThreads(size_t(epipolar.epTrace.w()), size_t(epipolar.epTrace.h()), 1);
  }

  cmd.setBinding(0, rtsm.outputImage, nearest, 0);
  cmd.setBinding(1, scene);
  cmd.setBinding(2, gbufDiffuse, nearest);
  cmd.setBinding(3, gbufNormal, nearest);
  cmd.setBinding(4, zbuffer, nearest);
  cmd.setBinding(5, wview.clusters()->ssbo());
  cmd.setBinding(6, rtsm.visList);
  cmd.setBinding(7, rtsm.pages, nearest, 0);
  cmd.setPipeline(shaders.rtsmPages);
  cmd.dispatchThreads(w, h, 1);

  cmd.setBinding(0, rtsm.pages, nearest, 0);
  cmd.setPipeline(shaders.rtsmHiZ);
  cmd.dispatch(1, 1, 1);
  // Slot 7 held the page table for the marking pass and now takes the meshlet list; the clusters
  // at 5 and visList at 6 stay bound from there.
  cmd.setBinding(7, rtsm.posList);
  cmd.setPushData(&clusters, sizeof(clusters));
  cmd.setPipeline(shaders.rtsmCulling);
  cmd.dispatchThreads(clusters, 1, 1);

  positionRtsmMeshlets(cmd, wview, scene, shaders.rtsmPosition);

  cmd.setBinding(0, rtsm.outputImage, nearest, 0);
  cmd.setBinding(1, scene);
  cmd.setBinding(2, gbufDiffuse, nearest);
  cmd.setBinding(3, gbufNormal, nearest);
  cmd.setBinding(4, zbuffer, nearest);
  cmd.setBinding(5, rtsm.posList);
  cmd.setBinding(6, rtsm.meshTiles, nearest, 0);
  cmd.setBinding(9, rtsm.dbg32, nearest, 0);
  cmd.setPipeline(shaders.rtsmMeshletCull);
  // dispatch counts groups, not threads: one per 128 pixels, thus 15 by 9 for 1920 by 1080, each
  // spanning 4 by 4 texels of meshTiles.
  cmd.dispatch(tiles(w, 128), tiles(h, 128), 1);

  // meshTiles stays at slot 6 as input while the triangle lists go to slot 7; the raster pass then
  // finds those lists at slot 6.
  cmd.setBinding(7, rtsm.primTiles, nearest, 0);
  cmd.setPipeline(shaders.rtsmPrimCull);
  cmd.dispatch(tiles(w, 32), tiles(h, 32), 1);

  cmd.setBinding(6, rtsm.primTiles, nearest, 0);
  cmd.setBinding(7, wview.drawBuckets()->desc.tex);
  cmd.setBinding(8, Vantor::Sampler::trillinear());
  cmd.setBinding(9, rtsm.dbg16, nearest, 0);
  cmd.setPipeline(shaders.rtsmRaster);
  cmd.dispatchThreads(size_t(rtsm.outputImage.w()), size_t(rtsm.outputImage.h()), 1);
}
