#version 450

// Triangle binning of a 32-pixel tile: the lit pixels' depth range in four slices with their
// shadow-space rectangles; each triangle of the tile's meshlets that one slice needs is listed.
#define POS_LIST_BINDING 5
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 16, local_size_y = 16) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 0, r8) uniform readonly image2D outputImage;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;
layout(binding = 6, rg32ui) uniform readonly uimage2D meshTiles;
layout(binding = 7, rg32ui) uniform writeonly uimage2D primTiles;

const uint Slices = 4u;

shared uint zRange[2];
shared uint sliceRect[Slices][4];
shared uint sliceDepth[Slices];
shared uint count, list;

bool needed(RtsmTriangle t) {
  const vec4  r = vec4(min(t.a.xy, min(t.b.xy, t.c.xy)), max(t.a.xy, max(t.b.xy, t.c.xy)));
  const float d = max(t.a.z, max(t.b.z, t.c.z));
  for (uint s = 0u; s < Slices; ++s) {
    if (sliceDepth[s] == 0xFFFFFFFFu)
      continue;
    const vec4 sr = vec4(orderedFloat(sliceRect[s][0]), orderedFloat(sliceRect[s][1]), orderedFloat(sliceRect[s][2]),
                         orderedFloat(sliceRect[s][3]));
    if (sr.x <= r.z && r.x <= sr.z && sr.y <= r.w && r.y <= sr.w && orderedFloat(sliceDepth[s]) <= d)
      return true;
  }
  return false;
}

void main() {
  const uint lane = gl_LocalInvocationIndex;
  if (lane < Slices) {
    sliceRect[lane][0] = 0xFFFFFFFFu;
    sliceRect[lane][1] = 0xFFFFFFFFu;
    sliceRect[lane][2] = 0u;
    sliceRect[lane][3] = 0u;
    sliceDepth[lane]   = 0xFFFFFFFFu;
  }
  if (lane == 0u) {
    zRange[0] = 0xFFFFFFFFu;
    zRange[1] = 0u;
    count     = 0u;
  }
  barrier();

  const ivec2 size = imageSize(outputImage);
  const ivec2 tile = ivec2(gl_WorkGroupID.xy);
  const ivec2 base = tile * int(RTSM_BIN_SIZE);
  vec3  sp[4];
  bool  act[4];
  float zs[4];
  for (uint k = 0u; k < 4u; ++k) {
    const uint  idx = lane + k * 256u;
    const ivec2 at  = base + ivec2(idx % RTSM_BIN_SIZE, idx / RTSM_BIN_SIZE);
    act[k] = all(lessThan(at, size)) && imageLoad(outputImage, at).r > 0.0;
    if (!act[k])
      continue;
    zs[k] = texelFetch(depth, at, 0).r;
    const vec3 n = decodeNormal(texelFetch(gbufNormal, at, 0).r);
    sp[k] = (scene.viewVirtualShadowLwc * vec4(rayOrigin(scene, at, zs[k], n, vec2(size)), 1.0)).xyz;
    atomicMin(zRange[0], floatBitsToUint(zs[k]));
    atomicMax(zRange[1], floatBitsToUint(zs[k]));
  }
  barrier();
  const float z0 = uintBitsToFloat(zRange[0]), z1 = uintBitsToFloat(zRange[1]);
  for (uint k = 0u; k < 4u; ++k) {
    if (!act[k])
      continue;
    const uint s = min(uint((zs[k] - z0) / max(z1 - z0, 1e-7) * float(Slices)), Slices - 1u);
    atomicMin(sliceRect[s][0], orderedBits(sp[k].x));
    atomicMin(sliceRect[s][1], orderedBits(sp[k].y));
    atomicMax(sliceRect[s][2], orderedBits(sp[k].x));
    atomicMax(sliceRect[s][3], orderedBits(sp[k].y));
    atomicMin(sliceDepth[s], orderedBits(sp[k].z));
  }
  barrier();

  // A list stored with a NULL pointer reads as empty.
  const uvec2 bin = imageLoad(meshTiles, tile).xy;
  const uint  meshlets = bin.x == NULL ? 0u : bin.y;
  for (uint m = 0u; m < meshlets; ++m) {
    const uint p = pos.data[bin.x + m];
    const uint n = meshletPrimCount(p);
    if (lane < n && needed(loadTriangle((p << 8) | lane)))
      atomicAdd(count, 1u);
  }
  barrier();
  if (lane == 0u)
    list = allocScratch(count);
  barrier();
  if (lane == 0u) {
    if (count > 0u && list == NULL)
      imageStore(primTiles, tile, uvec4(NULL, BIN_BAD_BIT, 0, 0));
    else
      imageStore(primTiles, tile, uvec4(list, count, 0, 0));
    count = 0u;
  }
  barrier();
  if (list == NULL)
    return;
  for (uint m = 0u; m < meshlets; ++m) {
    const uint p = pos.data[bin.x + m];
    const uint n = meshletPrimCount(p);
    if (lane < n && needed(loadTriangle((p << 8) | lane)))
      pos.data[list + atomicAdd(count, 1u)] = (p << 8) | lane;
  }
}
