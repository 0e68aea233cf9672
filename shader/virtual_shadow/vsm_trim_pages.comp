#version 450

#extension GL_GOOGLE_include_directive : enable

#include "virtual_shadow/vsm_common.glsl"

// Shrinks every clumped page of a level to the box of its marked cells: a 4 x 4 page whose marks
// sit in its left half becomes 2 x 4. Built beside the clumping; no pass runs it.
layout(local_size_x = 32, local_size_y = 32) in;

layout(binding = 0, std430) buffer Pages { VsmHeader header; uint pageList[]; };
layout(binding = 1, r32ui) uniform uimage3D pageTbl;

shared uint cells[VSM_PAGE_TBL_SIZE][VSM_PAGE_TBL_SIZE];

void main() {
  const int   mip = int(gl_WorkGroupID.z);
  const ivec2 at  = ivec2(gl_LocalInvocationID.xy);
  cells[at.y][at.x] = imageLoad(pageTbl, ivec3(at, mip)).r;
  barrier();
  const uint  c  = cells[at.y][at.x];
  const ivec2 sz = vsmCellSize(c);
  if(sz.x == 0)
    return;
  ivec2 lo = ivec2(VSM_PAGE_TBL_SIZE), hi = ivec2(-1);
  for(int y = 0; y < sz.y; ++y)
    for(int x = 0; x < sz.x; ++x) {
      const ivec2 p = at + ivec2(x, y);
      if(p.x < VSM_PAGE_TBL_SIZE && p.y < VSM_PAGE_TBL_SIZE && (cells[p.y][p.x] & 1u) != 0u) {
        lo = min(lo, p);
        hi = max(hi, p);
      }
    }
  if(hi.x < 0)
    return;
  barrier();
  // The page moves to its box's corner; the old corner keeps only its prime bit.
  imageStore(pageTbl, ivec3(at, mip), uvec4(c & 1u));
  const uint corner = cells[lo.y][lo.x];
  imageStore(pageTbl, ivec3(lo, mip), uvec4(packVsmCell((corner & 1u) != 0u, hi - lo + 1)));
}
