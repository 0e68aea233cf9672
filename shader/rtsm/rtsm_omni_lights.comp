#version 450

// Light binning of a 64-pixel tile: the visible lights whose rectangle and depth range meet the
// tile's go to its list, with empty face rectangles.
#include "rtsm/rtsm_omni_tile.glsl"

layout(local_size_x = 16, local_size_y = 16) in;

shared uint zMin, zMax, count, list;

bool binned(uint k, ivec2 base, float lo, float hi) {
  const LightId     v = visible.list[k];
  const LightSource l = lights[v.id];
  const uvec2 a = unpackU16x2(v.aabb_low), b = unpackU16x2(v.aabb_high);
  const ivec2 tileHi = base + int(RTSM_LIGHT_TILE) - 1;
  if (int(a.x) > tileHi.x || int(a.y) > tileHi.y || int(b.x) < base.x || int(b.y) < base.y)
    return false;
  const float d = (scene.viewProject * vec4(l.pos, 1.0)).w;
  return d - l.range <= hi && d + l.range >= lo;
}

void main() {
  const uint lane = gl_LocalInvocationIndex;
  if (lane == 0u) {
    zMin  = 0xFFFFFFFFu;
    zMax  = 0u;
    count = 0u;
  }
  barrier();
  const ivec2 tile = ivec2(gl_WorkGroupID.xy);
  const ivec2 base = tile * int(RTSM_LIGHT_TILE);
  const ivec2 size = textureSize(depth, 0);
  for (uint k = lane; k < RTSM_LIGHT_TILE * RTSM_LIGHT_TILE; k += 256u) {
    const ivec2 at = base + ivec2(k % RTSM_LIGHT_TILE, k / RTSM_LIGHT_TILE);
    if (any(greaterThanEqual(at, size)))
      continue;
    const float z = texelFetch(depth, at, 0).r;
    if (!(z < 1.0))
      continue;
    const float lin = linearDepth(z, scene.clipInfo);
    atomicMin(zMin, floatBitsToUint(lin));
    atomicMax(zMax, floatBitsToUint(lin));
  }
  barrier();
  const bool  any_ = zMin <= zMax;
  const float lo = uintBitsToFloat(zMin), hi = uintBitsToFloat(zMax);
  const uint  n  = any_ ? min(visible.header.count, uint(visible.list.length())) : 0u;
  for (uint k = lane; k < n; k += 256u)
    if (binned(k, base, lo, hi))
      atomicAdd(count, 1u);
  barrier();
  if (lane == 0u)
    list = allocScratch(count * sizeof_Light);
  barrier();
  if (lane == 0u) {
    imageStore(lightTiles, tile, uvec4(list, list == NULL ? 0u : count, 0, 0));
    imageStore(dbg64, tile, uvec4(count));
    count = 0u;
  }
  barrier();
  if (list == NULL)
    return;
  for (uint k = lane; k < n; k += 256u) {
    if (!binned(k, base, lo, hi))
      continue;
    const uint p = list + atomicAdd(count, 1u) * sizeof_Light;
    pos.data[p + 0u] = visible.list[k].id;
    pos.data[p + 1u] = 0u;
    for (uint f = 0u; f < 6u; ++f) {
      pos.data[p + 2u + f * FaceRectWords + 0u] = 0xFFFFFFFFu;
      pos.data[p + 2u + f * FaceRectWords + 1u] = 0xFFFFFFFFu;
      pos.data[p + 2u + f * FaceRectWords + 2u] = 0u;
      pos.data[p + 2u + f * FaceRectWords + 3u] = 0u;
    }
  }
}
