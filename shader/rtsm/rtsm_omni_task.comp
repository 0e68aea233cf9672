#version 450

// Every (tile, light) pair of the light-tile lists becomes a task of the triangle step, and the
// tiles' entry lists start empty.
#define POS_LIST_BINDING 6
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(local_size_x = 512) in;

layout(binding = 5, rg32ui) uniform readonly uimage2D lightTiles;
layout(binding = 9, std430) buffer DrawTasks { uvec4 drawTasks; };
layout(binding = 10, r32ui) uniform writeonly uimage2D primTilesOmni;

shared uint count, list, fill;

void main() {
  const uint  lane  = gl_LocalInvocationIndex;
  const ivec2 tiles = imageSize(lightTiles);
  const uint  n     = uint(tiles.x * tiles.y);
  if (lane == 0u) {
    count = 0u;
    fill  = 0u;
  }
  barrier();
  for (uint t = lane; t < n; t += 512u) {
    const ivec2 at  = ivec2(t % uint(tiles.x), t / uint(tiles.x));
    const uvec2 bin = imageLoad(lightTiles, at).xy;
    if (bin.x != NULL)
      atomicAdd(count, bin.y);
    imageStore(primTilesOmni, at, uvec4(NULL));
  }
  barrier();
  if (lane == 0u) {
    list = allocScratch(count * 2u);
    drawTasks = uvec4(list == NULL ? 0u : count, 1u, 1u, list);
  }
  barrier();
  if (list == NULL)
    return;
  for (uint t = lane; t < n; t += 512u) {
    const ivec2 at  = ivec2(t % uint(tiles.x), t / uint(tiles.x));
    const uvec2 bin = imageLoad(lightTiles, at).xy;
    if (bin.x == NULL)
      continue;
    const uint first = atomicAdd(fill, bin.y);
    for (uint k = 0u; k < bin.y; ++k) {
      pos.data[list + (first + k) * 2u + 0u] = packU16x2(uvec2(at));
      pos.data[list + (first + k) * 2u + 1u] = bin.x + k * sizeof_Light;
    }
  }
}
