#version 450

// The last pass of the anti-aliasing: four points per block that holds blended colours, one per
// pixel of the 2 x 2 block. A pixel's point carries the mean of the colours its candidates left
// for it; a pixel without one is moved off the screen.
#include "common.glsl"
#include "antialiasing/cmaa2/cmaa2_common.glsl"

layout(binding = 0) uniform sampler2D sceneLinear;
layout(binding = 1, r8) uniform readonly image2D workingEdges;
layout(binding = 2, std430) readonly buffer Candidates { uint shapeCandidates[]; };
layout(binding = 3, std430) readonly buffer Locations { uint deferredBlendLocationList[]; };
layout(binding = 4, std430) readonly buffer Items { uvec2 deferredBlendItemList[]; };
layout(binding = 5, r32ui) uniform readonly uimage2D deferredBlendItemListHeads;
layout(binding = 6, std430) readonly buffer Control { uint controlBuffer[]; };

layout(location = 0) flat out vec3 colour;

void main() {
  gl_PointSize     = 1.0;
  gl_Position      = vec4(2.0, 2.0, 2.0, 1.0);
  colour           = vec3(0);
  const uint loc   = uint(gl_VertexIndex) / 4u;
  const uint quad  = uint(gl_VertexIndex) % 4u;
  if(loc >= uint(deferredBlendLocationList.length()))
    return;
  const ivec2 block = cmaa2UnpackPixel(deferredBlendLocationList[loc]);
  const ivec2 size  = textureSize(sceneLinear, 0);
  uint item         = imageLoad(deferredBlendItemListHeads, block).r;
  vec3 sum          = vec3(0);
  int  n            = 0;
  // Each pixel adds at most one colour; the bound keeps a damaged list from running on.
  for(int i = 0; i < 8 && item != Cmaa2NoHead && item < uint(deferredBlendItemList.length()); ++i) {
    const uvec2 it = deferredBlendItemList[item];
    if((it.y >> 30u) == quad) {
      sum += unpackR11G11B10F(it.x);
      ++n;
    }
    item = it.y & Cmaa2NoItem;
    if(item == Cmaa2NoItem)
      break;
  }
  if(n == 0)
    return;
  const ivec2 p = block * 2 + ivec2(int(quad & 1u), int(quad >> 1u));
  if(any(greaterThanEqual(p, size)))
    return;
  colour      = sum / float(n);
  gl_Position = vec4((vec2(p) + 0.5) / vec2(size) * 2.0 - 1.0, 0.0, 1.0);
}
