#version 450

// Per pixel, for every light of its tile that reaches it and that it faces: the cube face the
// pixel lies on, seen from the light, grows to hold the pixel's direction.
#include "rtsm/rtsm_omni_tile.glsl"

layout(local_size_x = 16, local_size_y = 16) in;

// Lights are read in chunks of this many records.
const uint ChunkLights = 42u;

void main() {
  const ivec2 at = ivec2(gl_GlobalInvocationID.xy);
  vec3 p, n;
  if (!pixelPosition(at, p, n))
    return;
  const uvec2 bin = imageLoad(lightTiles, at / int(RTSM_LIGHT_TILE)).xy;
  if (bin.x == NULL)
    return;
  for (uint first = 0u; first < bin.y; first += ChunkLights) {
    for (uint k = first; k < min(first + ChunkLights, bin.y); ++k) {
      const uint        r = bin.x + k * sizeof_Light;
      const LightSource l = lights[pos.data[r]];
      const vec3        d = p - (l.pos - push.originLwc);
      if (!(length(d) < l.range) || dot(d, n) >= 0.0)
        continue;
      const uint f  = cubeFace(d);
      const vec2 fc = faceCoord(d, f);
      const uint q  = r + 2u + f * FaceRectWords;
      atomicMin(pos.data[q + 0u], orderedBits(fc.x));
      atomicMin(pos.data[q + 1u], orderedBits(fc.y));
      atomicMax(pos.data[q + 2u], orderedBits(fc.x));
      atomicMax(pos.data[q + 3u], orderedBits(fc.y));
    }
  }
}
