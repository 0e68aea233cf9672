#version 450

#extension GL_GOOGLE_include_directive : enable

#include "virtual_shadow/vsm_common.glsl"

// The page list: work group n < 16 writes the pages of level n in cell order (y, then x) after
// those of the lower levels; the last group appends a page per point-light face with a request.
layout(local_size_x = 32, local_size_y = 32) in;

layout(binding = 0, std430) buffer Pages { VsmHeader header; uint pageList[]; };
layout(binding = 1, r32ui) uniform readonly uimage3D pageTbl;
layout(binding = 2, std430) readonly buffer Omni { uint pageTblOmni[]; };
layout(binding = 3, std430) buffer ListTmp { uint count; uint entries[]; } tmp;

shared uint scan[1024];

// Exclusive prefix sum of one value per invocation over the work group; returns the total.
uint prefixSum(inout uint v) {
  const uint i = gl_LocalInvocationIndex;
  scan[i]      = v;
  barrier();
  for(uint d = 1u; d < 1024u; d <<= 1) {
    const uint add = i >= d ? scan[i - d] : 0u;
    barrier();
    scan[i] += add;
    barrier();
  }
  const uint total = scan[1023];
  v                = scan[i] - v;
  barrier();
  return total;
}

void main() {
  const uint mip = gl_WorkGroupID.x;
  uint sunTotal  = 0;
  uint before    = 0;
  for(uint i = 0; i < uint(VSM_PAGE_MIPS); ++i) {
    if(i < mip)
      before += header.pagePerMip[i];
    sunTotal += header.pagePerMip[i];
  }

  if(mip < uint(VSM_PAGE_MIPS)) {
    const ivec2 at = ivec2(gl_LocalInvocationID.xy);
    const uint  c  = imageLoad(pageTbl, ivec3(at, int(mip))).r;
    const ivec2 sz = vsmCellSize(c);
    uint has       = sz.x > 0 ? 1u : 0u;
    // Invocation index is y * 32 + x: the scan runs in cell order.
    prefixSum(has);
    if(sz.x > 0) {
      const uint at1 = before + has;
      if(at1 < uint(VSM_MAX_PAGES))
        pageList[at1] = packVsmPage(at, int(mip), sz);
    }
    return;
  }

  // Point-light faces, in light and face order.
  const uint words = uint(pageTblOmni.length());
  uint base        = sunTotal;
  for(uint first = 0; first < words; first += 1024u) {
    const uint w = first + gl_LocalInvocationIndex;
    const uint r = w < words ? pageTblOmni[w] : 0u;
    uint has     = r != 0u ? 1u : 0u;
    const uint n = prefixSum(has);
    if(r != 0u && base + has < uint(VSM_MAX_PAGES))
      pageList[base + has] = packVsmOmniPage(w, min(r, 15u));
    base += n;
  }
  if(gl_LocalInvocationIndex == 0u) {
    header.pageOmniCount = base - sunTotal;
    header.pageCount     = base;
    tmp.count            = base;
  }
}
