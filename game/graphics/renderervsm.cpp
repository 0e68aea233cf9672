/*
 * Fills the frame's virtual shadow map through a chain of compute passes and one depth pass, all
 * recorded in order on one encoder. The page tables are the shared state: they are cleared, marked
 * by the passes that need shadow, then read by listing and placement, so a pass that marks pages
 * has to come before the clumping. The sun's pages and the point lights' pages sit in separate
 * tables, and either marking can be skipped on its own. Placement serves both tables together, and
 * visibility and drawing come last because they work on placed pages.
 */
#include "renderer.h"

#include "graphics/rendertargets.h"
#include "graphics/worldview.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

// The virtual shadow maps of the frame: the page tables, atlas and lists made on first use, then
// page marking, clumping, placement, the visibility of the clusters per page and the draws into
// the atlas, each step with its marker.

namespace {

constexpr uint32_t pageTableSize  = 32;
// One thread runs per cell when the table is cleared or clumped: 32 * 32 * 16 = 16384 threads.
constexpr uint32_t pageTableDepth = 16;
constexpr uint32_t atlasSize      = 8192;
// The number of whole pages that fit in the atlas, which bounds the page lists below. A page size
// of 128, for example, would give 64 * 64 = 4096.
constexpr uint32_t maxPages       = (atlasSize / Renderer::VSM_PAGE_SIZE) * (atlasSize / Renderer::VSM_PAGE_SIZE);
constexpr uint32_t epSamples = 1024, epSlices = 2048;

}  // namespace

// Derives the count from the buffer's size at 32 bytes a light, so 320 bytes give 10. The 32 has
// to match the light record that fills the buffer. A null buffer counts as no lights, while
// sGlobal itself must be set.
uint32_t Renderer::vsmLightCount(const WorldView& wview) const {
  const SceneGlobals& sg = *wview.sGlobal;
  return sg.lights != nullptr ? uint32_t(sg.lights->byteSize() / 32) : 0;
}

void Renderer::drawVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  // Returning here leaves the targets and the world view's shadow map state as they were. Marking
  // reads the scene depth, hence the test of zbuffer.
  if (!settings.vsmEnabled || !wview.hasScene() || zbuffer.isEmpty()) return;
  if (shaders.vsmClear.isEmpty() || shaders.vsmAllocPages.isEmpty()) return;
  const SceneGlobals& sg = *wview.sGlobal;
  const uint32_t lights  = vsmLightCount(wview);
  using Fmt              = Vantor::TextureFormat;

  // The debug image follows the scene's resolution, so it is replaced on a resize; the tables and
  // the atlas have fixed sizes and stay.
  RenderTargets::usesImage2d(vsm.vsmDbg, Fmt::R32U, width(), height());
  RenderTargets::usesImage3d(vsm.pageTbl, Fmt::R32U, pageTableSize, pageTableSize, pageTableDepth);
  RenderTargets::usesImage3d(vsm.pageHiZ, Fmt::R32U, pageTableSize, pageTableSize, pageTableDepth);
  RenderTargets::usesZBuffer(vsm.pageData, shadowFormat, atlasSize, atlasSize);
  // The byte sizes come from the shaders' own layouts, so the number passed is the binding the
  // buffer has in that shader: 0 in vsmClear, 3 in vsmAllocPages. Moving a binding means changing
  // it here too.
  RenderTargets::usesSsbo(vsm.pageList, shaders.vsmClear.sizeofBuffer(0, maxPages));
  RenderTargets::usesSsbo(vsm.pageListTmp, shaders.vsmAllocPages.sizeofBuffer(3, maxPages));
  // Zero-sized without lights: the omni steps then run no threads.
  RenderTargets::usesSsbo(vsm.pageTblOmni, lights == 0 ? 0 : shaders.vsmClearOmni.sizeofBuffer(0, 6 * lights));
  RenderTargets::usesSsbo(vsm.visibleLights, lights == 0 ? 0 : shaders.vsmClearOmni.sizeofBuffer(1, lights));
  // Comes after the calls above, since any of them may have replaced the resource being handed
  // over.
  wview.setVirtualShadowMap(true, vsm.pageData, vsm.pageTbl, vsm.pageHiZ, vsm.pageList);
  const bool hasLights = lights != 0 && !vsm.pageTblOmni.isEmpty() && !vsm.visibleLights.isEmpty();
  const Vantor::Texture2d& hiZ = sg.hiZ != nullptr ? *sg.hiZ : textureCast(hiz.hiZ);
  const Vantor::Sampler nearest = Vantor::Sampler::nearest();

  // The passes up to the visibility step are compute work, so no attachments are bound for them.
  cmd.setFramebuffer({});
  cmd.setDebugMarker("VSM-pages");
  cmd.setBinding(0, vsm.pageList);
  cmd.setBinding(1, vsm.pageTbl, nearest, 0);
  cmd.setBinding(2, vsm.pageHiZ, nearest, 0);
  cmd.setPipeline(shaders.vsmClear);
  cmd.dispatchThreads(pageTableSize, pageTableSize, pageTableDepth);

  if (hasLights) {
    cmd.setBinding(0, vsm.pageTblOmni);
    cmd.setBinding(1, vsm.visibleLights);
    cmd.setPipeline(shaders.vsmClearOmni);
    // The omni table has six entries per light, so 10 lights clear 60 entries.
    cmd.dispatchThreads(6 * lights, 1, 1);

    cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
    cmd.setBinding(1, *sg.lights);
    cmd.setBinding(2, vsm.visibleLights);
    cmd.setBinding(3, hiZ, nearest);
    cmd.setPushData(VsmCullPush{sg.znear, lights});
    cmd.setPipeline(shaders.vsmCullLights);
    // Culling follows the clear of visibleLights, which it binds as well, and precedes the omni
    // marking, which uses that list.
    cmd.dispatchThreads(lights, 1, 1);
  }

  // With ray-traced shadows the sun's shadow comes from those; the point lights still use pages.
  if (!settings.rtsmEnabled) {
    cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
    cmd.setBinding(1, gbufDiffuse, nearest);
    cmd.setBinding(2, gbufNormal, nearest);
    cmd.setBinding(3, zbuffer, nearest);
    cmd.setBinding(4, vsm.pageTbl, nearest, 0);
    cmd.setBinding(5, vsm.pageHiZ, nearest, 0);
    cmd.setPushData(settings.vsmMipBias);
    cmd.setPipeline(shaders.vsmMarkPages);
    // One thread per pixel of the scene, so the visible surfaces decide which pages are asked for.
    cmd.dispatchThreads(width(), height(), 1);
  }

  if (hasLights) {
    cmd.setBinding(0, sg.uboGlobal[SceneGlobals::V_Main]);
    cmd.setBinding(1, gbufDiffuse, nearest);
    cmd.setBinding(2, gbufNormal, nearest);
    cmd.setBinding(3, zbuffer, nearest);
    cmd.setBinding(4, *sg.lights);
    cmd.setBinding(5, vsm.visibleLights);
    cmd.setBinding(6, vsm.pageTblOmni);
    cmd.setBinding(7, vsm.vsmDbg, nearest, 0);
    cmd.setPushData(VsmOmniPush{sg.originLwc, sg.znear, settings.vsmMipBias});
    cmd.setPipeline(shaders.vsmMarkOmniPages);
    cmd.dispatchThreads(width(), height(), 1);

    // Runs once per light rather than once per entry, and only after every pixel has had its
    // chance to mark.
    cmd.setBinding(0, vsm.pageTblOmni);
    cmd.setPushData(lights);
    cmd.setPipeline(shaders.vsmPostprocessOmni);
    cmd.dispatchThreads(lights, 1, 1);
  }

  // Volumetric fog needs sun shadow in the air between surfaces, which the per-pixel marking does
  // not cover. It has to mark before the clumping so that its pages are placed in the same frame.
  if (sky.quality == Quality::VolumetricHQ && !settings.rtsmEnabled && !epipolar.epTrace.isEmpty() &&
      !epipolar.epipoles.isEmpty()) {
    cmd.setDebugMarker("VSM-pages-epipolar");
    cmd.setBinding(0, epipolar.epTrace, nearest, 0);
    cmd.setBinding(1, sg.uboGlobal[SceneGlobals::V_Main]);
    cmd.setBinding(2, epipolar.epipoles);
    cmd.setBinding(3, vsm.pageTbl, nearest, 0);
    cmd.setBinding(4, vsm.pageHiZ, nearest, 0);
    cmd.setPipeline(shaders.vsmFogPages);
    cmd.dispatchThreads(epSamples, epSlices, 1);
  }

  cmd.setDebugMarker("VSM-pages-alloc");
  cmd.setBinding(0, vsm.pageList);
  cmd.setBinding(1, vsm.pageTbl, nearest, 0);
  cmd.setPipeline(shaders.vsmClumpPages);
  cmd.dispatchThreads(pageTableSize, pageTableSize, pageTableDepth);

  // The listing and placement read the point-light words even without lights: one zero word
  // stands in for the empty table.
  if (!hasLights && vsmNoLights.isEmpty()) {
    // Made once and kept in a member, so later frames without lights reuse it.
    const uint32_t zero = 0;
    vsmNoLights         = Resources::device().ssbo(&zero, sizeof(zero));
  }
  const Vantor::StorageBuffer& omni = hasLights ? vsm.pageTblOmni : vsmNoLights;
  // Listing, placement and merging share these five bindings, so the pipeline changes between them
  // without binding again.
  cmd.setBinding(0, vsm.pageList);
  cmd.setBinding(1, vsm.pageTbl, nearest, 0);
  cmd.setBinding(2, omni);
  cmd.setBinding(3, vsm.pageListTmp);
  cmd.setBinding(4, sg.vsmDbg, nearest, 0);
  cmd.setPipeline(shaders.vsmListPages);
  // Counts work groups, not threads: one for each of the 16 table layers and one more, 17 in all.
  cmd.dispatch(pageTableDepth + 1, 1, 1);
  cmd.setPipeline(shaders.vsmAllocPages);
  cmd.dispatch(1, 1, 1);
  cmd.setPipeline(shaders.vsmMergePages);
  cmd.dispatch(1, 1, 1);

  cmd.setDebugMarker("VSM-visibility");
  // Needs the finished placement, and has to precede the draws that depend on its result.
  wview.visibilityVsm(cmd);

  // The whole atlas is cleared to 0, so no depth from an earlier frame survives in a page that now
  // belongs to something else. The result is preserved for the passes that sample it.
  cmd.setFramebuffer({}, {vsm.pageData, 0.f, Vantor::Preserve});
  cmd.setDebugMarker("VSM-rendering");
  wview.drawVsm(cmd);
}
