#version 450

// The sky's irradiance on the six axis directions: twice the mean radiance of the directions on
// each side of an axis, weighted by their component along it.
#include "common.glsl"
#include "scene.glsl"

layout(local_size_x = 128) in;

layout(binding = 0, rgba32f) uniform writeonly image2D irradianceLut;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform sampler2D viewCldLut;

shared vec4 cells[128][6];

void add(inout vec4 c[6], vec3 dir, vec3 radiance) {
  for(int axis = 0; axis < 3; ++axis) {
    const int side = dir[axis] >= 0.0 ? 1 : 0;
    c[side * 3 + axis] += vec4(radiance * abs(dir[axis]), 1.0);
  }
}

void main() {
  const uint t = gl_LocalInvocationID.x;
  vec4 c[6];
  for(int i = 0; i < 6; ++i)
    c[i] = vec4(0);
  for(uint k = 0u; k < 8u; ++k) {
    const vec3 h   = sampleHemisphere(hammersley(t * 8u + k, 1024u));
    const vec3 dir = vec3(h.x, h.z, h.y);
    add(c, dir, textureLod(viewCldLut, skyViewLutUv(dir), 0).rgb * scene.GSunIntensity);
    add(c, -dir, textureLod(viewCldLut, skyViewLutUv(-dir), 0).rgb * scene.GSunIntensity);
  }
  for(int i = 0; i < 6; ++i)
    cells[t][i] = c[i];
  barrier();
  for(uint step = 64u; step > 0u; step >>= 1u) {
    if(t < step)
      for(int i = 0; i < 6; ++i)
        cells[t][i] += cells[t + step][i];
    barrier();
  }
  if(t < 6u) {
    const vec4 sum = cells[0][t];
    imageStore(irradianceLut, ivec2(int(t) % 3, int(t) / 3), vec4(sum.rgb / max(sum.w, 1.0) * 2.0, 1.0));
  }
}
