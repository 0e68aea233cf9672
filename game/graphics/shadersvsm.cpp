/*
 * Fills the virtual-shadow pipelines of Shaders by handing embedded program names to three of the
 * class's builders: computeShader for the compute passes, fogShader for the epipolar fog picture,
 * postEffect for the sun pass and its debug view. No device capability is tested here, so the
 * caller has to do that first.
 */
#include "shaders.h"

#include "resources.h"

#include <Vantor/graphics/device.h>

// The virtual-shadow members of the library: built only where the device passes isVsmSupported,
// in the library's order (the epipolar fog first, then the page steps).
void Shaders::compileVsmShaders() {
  // computeShader takes the full embedded file name with its suffix, while fogShader and
  // postEffect further down take bare stems.
  fogEpipolarOcclusion = computeShader("fog_epipolar_occlusion.comp.sprv");
  fogEpipolarVsm       = computeShader("fog_epipolar_vsm.comp.sprv");

  vsmVisibilityPass  = computeShader("vsm_visibility_pass.comp.sprv");
  vsmClear           = computeShader("vsm_clear.comp.sprv");
  vsmClearOmni       = computeShader("vsm_clear_omni.comp.sprv");
  vsmCullLights      = computeShader("vsm_cull_lights.comp.sprv");
  vsmMarkPages       = computeShader("vsm_mark_pages.comp.sprv");
  vsmMarkOmniPages   = computeShader("vsm_mark_omni_pages.comp.sprv");
  vsmPostprocessOmni = computeShader("vsm_postprocess_omni.comp.sprv");
  vsmTrimPages       = computeShader("vsm_trim_pages.comp.sprv");
  vsmSortPages       = computeShader("vsm_sort_pages.comp.sprv");
  vsmListPages       = computeShader("vsm_list_pages.comp.sprv");
  vsmClumpPages      = computeShader("vsm_clump_pages.comp.sprv");
  vsmAllocPages      = computeShader("vsm_alloc_pages.comp.sprv");
  vsmAlloc2Pages     = computeShader("vsm_alloc_pages2.comp.sprv");
  vsmMergePages      = computeShader("vsm_merge_pages.comp.sprv");
  vsmPackDraw0       = computeShader("vsm_pack_draws0.comp.sprv");
  vsmPackDraw1       = computeShader("vsm_pack_draws1.comp.sprv");
  vsmFogPages        = computeShader("vsm_fog_mark_pages.comp.sprv");
  vsmFogShadow       = computeShader("vsm_fog_shadow.comp.sprv");
  vsmFogTrace        = computeShader("vsm_fog_trace.comp.sprv");
  vsmFog             = fogShader("fog_epipolar");
  // NoEqual lets the triangle shade only pixels whose stored depth differs from its own; the debug
  // view's Always ignores the stored depth.
  vsmDirectLight     = postEffect("triangle", "direct_light_vsm", Vantor::RenderState::ZTestMode::NoEqual);
  vsmDbg             = postEffect("triangle", "vsm_dbg", Vantor::RenderState::ZTestMode::Always);
  vsmRendering       = computeShader("vsm_rendering.comp.sprv");
}
