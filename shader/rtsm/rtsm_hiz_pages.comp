#version 450

// Each level's centre 16 x 16 pages take the minimum of the 2 x 2 pages of the finer level they
// cover, so a coarse page says whether anything finer under it receives shadow.
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 16, local_size_y = 16) in;

layout(binding = 0, r32ui) uniform uimage3D pages;

void main() {
  const ivec2 at = ivec2(gl_LocalInvocationID.xy);
  for (int i = 1; i < int(RTSM_PAGE_MIPS); ++i) {
    const ivec3 dst = ivec3(at + 8, i);
    uint v = imageLoad(pages, dst).r;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        v = min(v, imageLoad(pages, ivec3(at * 2 + ivec2(x, y), i - 1)).r);
    imageStore(pages, dst, uvec4(v));
    memoryBarrierImage();
    barrier();
  }
}
