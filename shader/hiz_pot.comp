#version 450

#extension GL_GOOGLE_include_directive : enable

#include "drawing.glsl"

// One work group per texel of the pyramid's first level: the farthest depth of its tile of the
// depth buffer (whose size, rounded up to powers of two, is a whole number of tiles).
layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0) uniform sampler2D depth;
layout(binding = 1, r16) uniform writeonly image2D hiZ;
// The chain pass's counters: fresh memory holds anything, and a count that starts off zero never
// completes its group, so the levels above it would stay unwritten. Each group of this pass
// zeroes the counter word at its own position, which covers every word (the counters are a
// quarter of this level each way).
layout(binding = 2, r32ui) uniform writeonly uimage2D counters;

shared uint farBits;

uint nextPow2(uint v) {
  return v <= 1u ? 1u : (1u << (findMSB(v - 1u) + 1));
}

void main() {
  if (gl_LocalInvocationIndex == 0u) {
    farBits = 0u;
    if (all(lessThan(ivec2(gl_WorkGroupID.xy), imageSize(counters))))
      imageStore(counters, ivec2(gl_WorkGroupID.xy), uvec4(0u));
  }
  barrier();

  const ivec2 dsize = textureSize(depth, 0);
  const ivec2 hsize = imageSize(hiZ);
  const ivec2 pot   = ivec2(nextPow2(uint(dsize.x)), nextPow2(uint(dsize.y)));
  const ivec2 tile  = max(pot / hsize, ivec2(1));
  const ivec2 at    = ivec2(gl_WorkGroupID.xy) * tile;

  float z = 0.0;
  for (int y = int(gl_LocalInvocationID.y); y < tile.y; y += 8)
    for (int x = int(gl_LocalInvocationID.x); x < tile.x; x += 8) {
      const ivec2 p = at + ivec2(x, y);
      if (p.x < dsize.x && p.y < dsize.y)
        z = max(z, texelFetch(depth, p, 0).x);
    }
  // Depths are never negative, so their bit patterns order as the values do.
  atomicMax(farBits, floatBitsToUint(z));
  barrier();

  if (gl_LocalInvocationIndex == 0u && all(lessThan(ivec2(gl_WorkGroupID.xy), hsize)))
    imageStore(hiZ, ivec2(gl_WorkGroupID.xy), vec4(packHiZ(uintBitsToFloat(farBits)) + 1.0 / 32768.0));
}
