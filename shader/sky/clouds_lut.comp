#version 450

// The sky's mean cloud cover at the zenith: texel 0 by day, texel 1 by night (the star layer
// counts as empty), from the layers' smallest mip level.
#include "common.glsl"

layout(local_size_x = 2) in;

layout(binding = 0, rgba16f) uniform writeonly image2D cloudsLut;
layout(binding = 5) uniform sampler2D day0;
layout(binding = 6) uniform sampler2D day1;
layout(binding = 7) uniform sampler2D night0;
layout(binding = 8) uniform sampler2D night1;

vec4 smallest(in sampler2D s) {
  return textureLod(s, vec2(0.5), float(textureQueryLevels(s) - 1));
}

void main() {
  const uint x = gl_LocalInvocationID.x;
  vec4 ret;
  if(x == 0u)
    ret = (smallest(day0) + smallest(day1)) * 0.5;
  else
    ret = (vec4(0) + smallest(night1)) * 0.5;
  imageStore(cloudsLut, ivec2(x, 0), ret);
}
