#version 450

// Drops the lights of a tile that no pixel reached and stores the faces of the others; the
// visible list is rebuilt from these masks next.
#include "rtsm/rtsm_omni_tile.glsl"

layout(local_size_x = 32) in;

shared uint keep[512];

void main() {
  const uint  lane = gl_LocalInvocationIndex;
  const ivec2 tile = ivec2(gl_WorkGroupID.xy);
  if (tile == ivec2(0) && lane == 0u)
    visible.header = VisibleLights(0u, 1u, 1u, 0u);
  const uvec2 bin = imageLoad(lightTiles, tile).xy;
  if (bin.x == NULL)
    return;
  for (uint k = lane; k < bin.y; k += 32u) {
    const uint r = bin.x + k * sizeof_Light;
    uint mask = 0u;
    for (uint f = 0u; f < 6u; ++f)
      if (pos.data[r + 2u + f * FaceRectWords + 0u] != 0xFFFFFFFFu)
        mask |= 1u << f;
    pos.data[r + 1u] = mask;
  }
  barrier();
  memoryBarrierBuffer();
  // Compaction in place, in order, by the first lane.
  if (lane == 0u) {
    uint n = 0u;
    for (uint k = 0u; k < bin.y; ++k) {
      const uint src = bin.x + k * sizeof_Light;
      if (pos.data[src + 1u] == 0u)
        continue;
      if (n != k)
        for (uint w = 0u; w < sizeof_Light; ++w)
          pos.data[bin.x + n * sizeof_Light + w] = pos.data[src + w];
      ++n;
    }
    imageStore(lightTiles, tile, uvec4(bin.x, n, 0, 0));
  }
}
