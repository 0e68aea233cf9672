#version 450

// Meshlet binning of a 128-pixel tile: the lit pixels of each 32-pixel sub-tile are sorted into
// depth slices, each with the shadow-space rectangle of its rays and its smallest depth; a meshlet
// goes into a sub-tile's list when a slice overlaps it and lies below its largest depth.
#define POS_LIST_BINDING 5
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 32, local_size_y = 16) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 0, r8) uniform readonly image2D outputImage;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform sampler2D  gbufDiffuse;
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;
layout(binding = 6, rg32ui) uniform writeonly uimage2D meshTiles;
layout(binding = 9, r32ui) uniform writeonly uimage2D dbg32;

const uint SubTiles = (RTSM_LARGE_TILE / RTSM_SMALL_TILE) * (RTSM_LARGE_TILE / RTSM_SMALL_TILE);

// Per sub-tile and slice: the rectangle (ordered bits of min x, min y, max x, max y) and depth.
shared uint sliceRect[SubTiles][MaxSlices][4];
shared uint sliceDepth[SubTiles][MaxSlices];
shared uint counts[SubTiles];
shared uint lists[SubTiles];
shared uint activeAny;

bool overlaps(uint st, vec4 r, float maxDepth) {
  for (uint s = 0u; s < MaxSlices; ++s) {
    if (sliceDepth[st][s] == 0xFFFFFFFFu)
      continue;
    const vec4 sr = vec4(orderedFloat(sliceRect[st][s][0]), orderedFloat(sliceRect[st][s][1]),
                         orderedFloat(sliceRect[st][s][2]), orderedFloat(sliceRect[st][s][3]));
    if (sr.x <= r.z && r.x <= sr.z && sr.y <= r.w && r.y <= sr.w && orderedFloat(sliceDepth[st][s]) <= maxDepth)
      return true;
  }
  return false;
}

void main() {
  const uint lane = gl_LocalInvocationIndex;
  const uint threads = gl_WorkGroupSize.x * gl_WorkGroupSize.y;
  for (uint k = lane; k < SubTiles * MaxSlices; k += threads) {
    const uint st = k / MaxSlices, s = k % MaxSlices;
    sliceRect[st][s][0] = 0xFFFFFFFFu;
    sliceRect[st][s][1] = 0xFFFFFFFFu;
    sliceRect[st][s][2] = 0u;
    sliceRect[st][s][3] = 0u;
    sliceDepth[st][s]   = 0xFFFFFFFFu;
  }
  if (lane < SubTiles)
    counts[lane] = 0u;
  if (lane == 0u)
    activeAny = 0u;
  barrier();

  const ivec2 size  = imageSize(outputImage);
  const ivec2 base  = ivec2(gl_WorkGroupID.xy) * int(RTSM_LARGE_TILE);
  const float zFar  = linearDepth(0.9999, scene.clipInfo);
  for (uint k = lane; k < RTSM_LARGE_TILE * RTSM_LARGE_TILE; k += threads) {
    const ivec2 at = base + ivec2(k % RTSM_LARGE_TILE, k / RTSM_LARGE_TILE);
    if (any(greaterThanEqual(at, size)) || imageLoad(outputImage, at).r <= 0.0)
      continue;
    const float z  = texelFetch(depth, at, 0).r;
    const vec3  n  = decodeNormal(texelFetch(gbufNormal, at, 0).r);
    const vec3  sp = (scene.viewVirtualShadowLwc * vec4(rayOrigin(scene, at, z, n, vec2(size)), 1.0)).xyz;
    const uint  s  = min(uint(clamp(linearDepth(z, scene.clipInfo) / zFar, 0.0, 1.0) * float(MaxSlices)), MaxSlices - 1u);
    const ivec2 sub = (at - base) / int(RTSM_SMALL_TILE);
    const uint  st  = uint(sub.x + sub.y * int(RTSM_LARGE_TILE / RTSM_SMALL_TILE));
    atomicMin(sliceRect[st][s][0], orderedBits(sp.x));
    atomicMin(sliceRect[st][s][1], orderedBits(sp.y));
    atomicMax(sliceRect[st][s][2], orderedBits(sp.x));
    atomicMax(sliceRect[st][s][3], orderedBits(sp.y));
    atomicMin(sliceDepth[st][s], orderedBits(sp.z));
    activeAny = 1u;
  }
  barrier();

  // Two passes over the meshlets: count, then fill the allocated lists.
  const uint meshlets = activeAny != 0u ? pos.data[0] : 0u;
  for (uint m = lane; m < meshlets; m += threads) {
    const uint p = pos.data[1u + m];
    const vec4 r = meshletBounds(p);
    const float d = meshletDepth(p);
    for (uint st = 0u; st < SubTiles; ++st)
      if (overlaps(st, r, d))
        atomicAdd(counts[st], 1u);
  }
  barrier();
  if (lane < SubTiles) {
    lists[lane] = allocScratch(counts[lane]);
    if (lists[lane] == NULL)
      counts[lane] = 0u;
  }
  barrier();
  if (lane < SubTiles)
    counts[lane] = lists[lane] == NULL ? 0u : counts[lane];
  barrier();
  if (lane < SubTiles) {
    const ivec2 tile = ivec2(gl_WorkGroupID.xy) * int(RTSM_LARGE_TILE / RTSM_SMALL_TILE) +
                       ivec2(lane % (RTSM_LARGE_TILE / RTSM_SMALL_TILE), lane / (RTSM_LARGE_TILE / RTSM_SMALL_TILE));
    imageStore(meshTiles, tile, uvec4(lists[lane], counts[lane], 0, 0));
    imageStore(dbg32, tile, uvec4(counts[lane]));
    counts[lane] = 0u;
  }
  barrier();
  for (uint m = lane; m < meshlets; m += threads) {
    const uint p = pos.data[1u + m];
    const vec4 r = meshletBounds(p);
    const float d = meshletDepth(p);
    for (uint st = 0u; st < SubTiles; ++st)
      if (lists[st] != NULL && overlaps(st, r, d))
        pos.data[lists[st] + atomicAdd(counts[st], 1u)] = p;
  }
}
