/*
 * Prepares the epipolar data for the high-quality volumetric fog in two steps that share epTrace
 * and epipoles. prepareEpipolar sizes both and has them set up from the scene depth, which must
 * already be drawn. prepareFogVsm needs them and the virtual shadow pages, so it belongs after the
 * shadow passes; it writes the samples and then, unless ray-traced shadow maps are on, the
 * occlusion image.
 */
#include "renderer.h"

#include "graphics/rendertargets.h"
#include "graphics/worldview.h"

#include <Vantor/graphics/texturecast.h>

// The epipolar fog over the virtual shadow maps: the slices of the frame before the shadow
// passes, and after them the fog's shadow samples along the slices and the occlusion mask they
// give the high-quality fog.

namespace {

// Samples are the columns and slices the rows of epTrace. The image size, the buffer length and
// both dispatches use these constants, so they have to change together; at two bytes a texel the
// image takes 4 MiB.
constexpr uint32_t epSamples = 1024, epSlices = 2048;

}  // namespace

void Renderer::prepareEpipolar(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  // Either kind of shadow map is enough for the slices, whereas prepareFogVsm insists on the
  // virtual ones.
  if (sky.quality != Quality::VolumetricHQ || !(settings.vsmEnabled || settings.rtsmEnabled)) return;
  if (!wview.hasScene() || zbuffer.isEmpty() || sky.occlusionLut.isEmpty() || shaders.fogEpipolarVsm.isEmpty()) return;
  const SceneGlobals& sg = *wview.sGlobal;
  RenderTargets::usesImage2d(epipolar.epTrace, Vantor::TextureFormat::R16, epSamples, epSlices);
  // The size is asked of the program for slot 3 with 2048 slices, so the slot number here must
  // stay the one epipoles is bound to below.
  RenderTargets::usesSsbo(epipolar.epipoles, shaders.fogEpipolarVsm.sizeofBuffer(3, epSlices));

  cmd.setFramebuffer({});
  cmd.setDebugMarker("Fog-epipolar");
  cmd.setBinding(0, sky.occlusionLut, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, epipolar.epTrace, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(2, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(3, epipolar.epipoles);
  cmd.setBinding(4, zbuffer, Vantor::Sampler::nearest());
  cmd.setPipeline(shaders.fogEpipolarVsm);
  // One group runs per slice, unlike the later passes, which are sized in threads.
  cmd.dispatch(epSlices, 1, 1);
}

bool Renderer::prepareFogVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd, WorldView& wview) {
  if (!settings.vsmEnabled || sky.quality != Quality::VolumetricHQ) return false;
  // Until prepareEpipolar has run once, epTrace and epipoles are empty and nothing is recorded
  // here.
  if (epipolar.epTrace.isEmpty() || epipolar.epipoles.isEmpty() || vsm.pageTbl.isEmpty() || vsm.pageData.isEmpty() ||
      shaders.vsmFogShadow.isEmpty())
    return false;
  const SceneGlobals& sg = *wview.sGlobal;
  cmd.setFramebuffer({});
  cmd.setDebugMarker("VSM-epipolar-fog");
  cmd.setBinding(0, epipolar.epTrace, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(2, epipolar.epipoles);
  cmd.setBinding(3, vsm.pageTbl, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(4, vsm.pageData, Vantor::Sampler::nearest());
  cmd.setPipeline(shaders.vsmFogShadow);
  cmd.dispatchThreads(epSamples, epSlices, 1);
  // False does not mean that no work was recorded: at this point the shadow samples are already
  // dispatched, and just the occlusion pass is left out.
  if (settings.rtsmEnabled || shaders.fogEpipolarOcclusion.isEmpty()) return false;

  cmd.setBinding(0, sky.occlusionLut, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(1, epipolar.epTrace, Vantor::Sampler::nearest());
  cmd.setBinding(2, sg.uboGlobal[SceneGlobals::V_Main]);
  cmd.setBinding(3, epipolar.epipoles);
  cmd.setBinding(4, zbuffer, Vantor::Sampler::nearest());
  cmd.setPipeline(shaders.fogEpipolarOcclusion);
  // The occlusion pass goes over screen pixels rather than slices and samples, hence the different
  // thread counts.
  cmd.dispatchThreads(width(), height(), 1);
  return true;
}
