#version 450

// A bilateral blur of the occlusion, radius 3, horizontal then vertical over a tile of the group;
// a tile with no occlusion value above 0.001 is written 0 as it is.
#include "common.glsl"
#include "scene.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0, r8) uniform writeonly image2D ssaoBlur;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform sampler2D ssaoBuf;
layout(binding = 3) uniform sampler2D depth;

const int R    = 3;
const int TILE = 15;

shared vec2  tile[TILE][TILE];
shared float horiz[TILE][8];
shared uint  anyAo;

float weight(float dz) {
  return exp2(-9.0 / (2.0 * 1.5 * 1.5) - (0.8 * dz) * (0.8 * dz));
}

void main() {
  const ivec2 size   = textureSize(ssaoBuf, 0);
  const ivec2 origin = ivec2(gl_WorkGroupID.xy) * 8 - R;
  const uint  li     = gl_LocalInvocationIndex;
  if(li == 0u)
    anyAo = 0u;
  barrier();
  for(uint i = li; i < uint(TILE * TILE); i += 64u) {
    const ivec2 p  = origin + ivec2(int(i) % TILE, int(i) / TILE);
    const ivec2 cp = clamp(p, ivec2(0), size - 1);
    const float ao = texelFetch(ssaoBuf, cp, 0).r;
    tile[int(i) / TILE][int(i) % TILE] = vec2(ao, linearDepth(texelFetch(depth, cp, 0).r, scene.clipInfo));
    if(ao >= 0.001)
      atomicOr(anyAo, 1u);
  }
  barrier();

  const ivec2 at = ivec2(gl_GlobalInvocationID.xy);
  if(anyAo == 0u) {
    if(all(lessThan(at, size)))
      imageStore(ssaoBlur, at, vec4(0));
    return;
  }

  // Horizontal: every row of the tile, the group's eight columns.
  for(uint i = li; i < uint(TILE * 8); i += 64u) {
    const int row = int(i) / 8, col = int(i) % 8 + R;
    const vec2 c  = tile[row][col];
    float sum = c.x, wsum = 1.0;
    for(int k = -R; k <= R; ++k) {
      if(k == 0)
        continue;
      const vec2  s = tile[row][col + k];
      const float w = weight(s.y - c.y);
      sum += s.x * w;
      wsum += w;
    }
    horiz[row][int(i) % 8] = sum / wsum;
  }
  barrier();

  const ivec2 l = ivec2(gl_LocalInvocationID.xy);
  const float cz = tile[l.y + R][l.x + R].y;
  float sum = horiz[l.y + R][l.x], wsum = 1.0;
  for(int k = -R; k <= R; ++k) {
    if(k == 0)
      continue;
    const float w = weight(tile[l.y + R + k][l.x + R].y - cz);
    sum += horiz[l.y + R + k][l.x] * w;
    wsum += w;
  }
  if(all(lessThan(at, size)))
    imageStore(ssaoBlur, at, vec4(clamp(sum / wsum, 0.0, 1.0)));
}
