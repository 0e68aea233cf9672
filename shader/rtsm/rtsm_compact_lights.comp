#version 450

// Per light slot: the faces it lights over all tiles; lights that light some face become the new
// visible list.
#define POS_LIST_BINDING 6
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(local_size_x = 512) in;

layout(binding = 1, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 2, std430) buffer Visible { VisibleLights header; LightId list[]; } visible;
layout(binding = 5, rg32ui) uniform readonly uimage2D lightTiles;

void main() {
  const uint id = gl_GlobalInvocationID.x;
  if (id >= uint(lights.length()))
    return;
  const ivec2 tiles = imageSize(lightTiles);
  uint mask = 0u;
  for (int y = 0; y < tiles.y; ++y)
    for (int x = 0; x < tiles.x; ++x) {
      const uvec2 bin = imageLoad(lightTiles, ivec2(x, y)).xy;
      if (bin.x == NULL)
        continue;
      for (uint k = 0u; k < bin.y; ++k)
        if (pos.data[bin.x + k * sizeof_Light] == id)
          mask |= pos.data[bin.x + k * sizeof_Light + 1u];
    }
  if (mask == 0u)
    return;
  const uint at = atomicAdd(visible.header.count, 1u);
  if (at < uint(visible.list.length()))
    visible.list[at] = LightId(id, 0u, 0xFFFFFFFFu, mask);
}
