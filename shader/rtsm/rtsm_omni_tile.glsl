#ifndef RTSM_OMNI_TILE_GLSL
#define RTSM_OMNI_TILE_GLSL

// The bindings of the point-light tile steps: lights binned to 64-pixel tiles, then their face
// rectangles grown from the pixels, then the lights that no pixel reached dropped.
#define POS_LIST_BINDING 6
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(push_constant, std430) uniform Push {
  vec3  originLwc;
  float znear;
} push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 2, std430) buffer Visible { VisibleLights header; LightId list[]; } visible;
layout(binding = 3) uniform sampler2D  depth;
layout(binding = 4) uniform usampler2D gbufNormal;
layout(binding = 5, rg32ui) uniform uimage2D lightTiles;
layout(binding = 7, r32ui) uniform writeonly uimage2D dbg64;

// The pixel's camera-relative position, or false for sky.
bool pixelPosition(ivec2 at, out vec3 p, out vec3 n) {
  const ivec2 size = textureSize(depth, 0);
  p = vec3(0);
  n = vec3(0);
  if (any(greaterThanEqual(at, size)))
    return false;
  const float z = texelFetch(depth, at, 0).r;
  if (!(z < 1.0))
    return false;
  n = decodeNormal(texelFetch(gbufNormal, at, 0).r);
  p = rayOrigin(scene, at, z, n, vec2(size));
  return true;
}

#endif
