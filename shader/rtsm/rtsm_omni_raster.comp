#version 450

// Per pixel the sum of the shadowed point lights of its tile's light entries.
#extension GL_EXT_nonuniform_qualifier : enable
#define POS_LIST_BINDING 4
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 16, local_size_y = 16) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 0, r11f_g11f_b10f) uniform writeonly image2D outputImageClr;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  depth;
layout(binding = 5, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 6, r32ui) uniform readonly uimage2D primTilesOmni;
layout(binding = 7) uniform texture2D textures[];
layout(binding = 8) uniform sampler samplerMain;
layout(binding = 9, r32ui) uniform writeonly uimage2D dbg16;

#include "rtsm/rtsm_omni_common.glsl"
#include "rtsm/rtsm_omni_trace.glsl"

void main() {
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = imageSize(outputImageClr);
  if (any(greaterThanEqual(at, size)))
    return;
  const float z = texelFetch(depth, at, 0).r;
  vec3 sum = vec3(0);
  uint entries = 0u;
  if (z < 1.0) {
    const vec3 n = decodeNormal(texelFetch(gbufNormal, at, 0).r);
    const vec3 p = rayOrigin(scene, at, z, n, vec2(size));
    uint e = imageLoad(primTilesOmni, at / int(RTSM_LIGHT_TILE)).r;
    while (e != NULL) {
      if (e == BIN_BAD_BIT) {
        sum = ((at.x / 4 + at.y / 4) & 1) == 0 ? vec3(0, 0, 1) : vec3(0);
        break;
      }
      sum += entryLight(e, p, n);
      ++entries;
      e = pos.data[e + 5u + (pos.data[e + 4u] & 0xFFFFu) + 3u];
    }
  }
  imageStore(outputImageClr, at, vec4(sum, 0));
  if ((at % 16) == ivec2(0))
    imageStore(dbg16, at / 16, uvec4(entries));
}
