#version 450

// Probe debug view: each square shows its probe's light for the normal of a sphere at that point.
#include "common.glsl"
#include "probe/probe_common.glsl"

layout(binding = 1) uniform sampler2D probesLighting;

layout(location = 0) in vec2 local;
layout(location = 1) flat in uint probeId;
layout(location = 0) out vec4 outColor;

void main() {
  const float r2 = dot(local, local);
  if(r2 > 1.0)
    discard;
  const vec3 n = vec3(local.x, local.y, sqrt(1.0 - r2));
  vec3 light = vec3(0);
  for(uint axis = 0u; axis < 3u; ++axis) {
    const uint side = n[axis] >= 0.0 ? 1u : 0u;
    light += texelFetch(probesLighting, probeLightingTexel(probeId, axis, side), 0).rgb * (n[axis] * n[axis]);
  }
  outColor = vec4(light, 1.0);
}
