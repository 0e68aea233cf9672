#include "shaders.h"

#include "morrak.h"
#include "resources.h"

#include <Vantor/graphics/device.h>

// The virtual-shadow members of the library: built only where the device passes isVsmSupported,
// in the order the library builds everything else (epipolar fog first, then the page steps).
void Shaders::compileVsmShaders() {
  vsmClear      = computeShader("vsm_clear.comp.sprv");
  vsmMarkPages  = computeShader("vsm_mark_pages.comp.sprv");
  vsmListPages  = computeShader("vsm_list_pages.comp.sprv");
  vsmClumpPages = computeShader("vsm_clump_pages.comp.sprv");
  vsmAllocPages = computeShader("vsm_alloc_pages.comp.sprv");
  vsmMergePages = computeShader("vsm_merge_pages.comp.sprv");
}
