#version 450

// The first pass of the anti-aliasing: every thread takes a 2 x 2 block of pixels and finds the
// colour edges between them and their neighbours; edges that stand out from the edges around them
// are kept, their pixels become shape candidates. A work group covers 2gx x 2gy pixels whose outer
// ring of blocks overlaps its neighbours (the dispatch counts 2g - 4 per group). The last group to
// finish writes the shape pass's indirect dispatch.
#include "common.glsl"
#include "antialiasing/cmaa2/cmaa2_common.glsl"

layout(local_size_x = 16, local_size_y = 16) in;

layout(binding = 0) uniform sampler2D sceneLinear;
layout(binding = 1, r8) uniform image2D workingEdges;
layout(binding = 2, std430) buffer Candidates { uint shapeCandidates[]; };
layout(binding = 3, std430) buffer Locations { uint deferredBlendLocationList[]; };
layout(binding = 4, std430) buffer Items { uvec2 deferredBlendItemList[]; };
layout(binding = 5, r32ui) uniform uimage2D deferredBlendItemListHeads;
layout(binding = 6, std430) buffer Control { uint controlBuffer[]; };
layout(binding = 7, std430) buffer Indirect { uint indirectBuffer[]; };

ivec2 imgSize;

vec3 colourAt(ivec2 p) {
  return cmaa2Perceptual(texelFetch(sceneLinear, clamp(p, ivec2(0), imgSize - 1), 0).rgb);
}

// The strength of the edge between two pixels: the largest channel difference; none past the
// image's border.
float edgeValue(ivec2 a, ivec2 b) {
  if(any(lessThan(b, ivec2(0))) || any(greaterThanEqual(b, imgSize)))
    return 0.0;
  const vec3 d = abs(colourAt(a) - colourAt(b));
  return max(d.r, max(d.g, d.b));
}

const ivec2 dirs[4] = ivec2[](ivec2(1, 0), ivec2(0, 1), ivec2(-1, 0), ivec2(0, -1));

// The edges of pixel p kept after the local contrast adaptation: an edge beside a much stronger
// one (at either of its two pixels) is texture detail the eye reads as part of the strong edge.
uint pixelEdges(ivec2 p) {
  float e[4];
  for(int i = 0; i < 4; ++i)
    e[i] = edgeValue(p, p + dirs[i]);
  uint mask = 0u;
  for(int i = 0; i < 4; ++i) {
    if(e[i] <= Cmaa2Preset.x)
      continue;
    const ivec2 q = p + dirs[i];
    float around  = 0.0;
    for(int k = 0; k < 4; ++k) {
      if(k != i)
        around = max(around, e[k]);
      if(k != ((i + 2) & 3))
        around = max(around, edgeValue(q, q + dirs[k]));
    }
    if(e[i] >= around * (0.5 - Cmaa2Preset.y))
      mask |= 1u << uint(i);
  }
  return mask;
}

void main() {
  imgSize = textureSize(sceneLinear, 0);
  const ivec2 groupOrigin = ivec2(gl_WorkGroupID.xy) * (ivec2(gl_WorkGroupSize.xy) * 2 - 4) - 2;
  const ivec2 block       = groupOrigin + ivec2(gl_LocalInvocationID.xy) * 2;
  const bool  inner       = all(greaterThanEqual(gl_LocalInvocationID.xy, uvec2(1))) &&
                            all(lessThan(gl_LocalInvocationID.xy, gl_WorkGroupSize.xy - 1u));

  if(inner && all(greaterThanEqual(block, ivec2(0))) && all(lessThan(block, imgSize))) {
    imageStore(deferredBlendItemListHeads, block / 2, uvec4(Cmaa2NoHead));
    uint nibbles[2] = uint[](0u, 0u);
    for(int y = 0; y < 2; ++y) {
      for(int x = 0; x < 2; ++x) {
        const ivec2 p = block + ivec2(x, y);
        if(any(greaterThanEqual(p, imgSize)))
          continue;
        const uint m = pixelEdges(p);
        nibbles[y] |= m << uint(x * 4);
        if(m == 0u)
          continue;
        const uint slot = atomicAdd(controlBuffer[0], 1u);
        if(slot < uint(shapeCandidates.length()))
          shapeCandidates[slot] = cmaa2PackPixel(p);
      }
    }
    for(int y = 0; y < 2; ++y)
      if(block.y + y < imgSize.y)
        imageStore(workingEdges, ivec2(block.x / 2, block.y + y), vec4(float(nibbles[y]) / 255.0));
  }

  barrier();
  if(gl_LocalInvocationIndex != 0u)
    return;
  memoryBarrierBuffer();
  const uint groups = gl_NumWorkGroups.x * gl_NumWorkGroups.y;
  if(atomicAdd(controlBuffer[1], 1u) + 1u != groups)
    return;
  const uint found = min(atomicAdd(controlBuffer[0], 0u), uint(shapeCandidates.length()));
  // At least one group runs, so that the shape pass always resets the counters for the next frame.
  indirectBuffer[0] = max(1u, (found + 63u) / 64u);
  indirectBuffer[1] = 1u;
  indirectBuffer[2] = 1u;
  controlBuffer[1]  = 0u;
}
