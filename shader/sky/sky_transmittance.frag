#version 450

// Transmittance from a height towards a zenith angle up to the edge of the atmosphere; zero when
// the ray meets the ground.
#include "sky/sky_common.glsl"

layout(push_constant, std140) uniform Push { vec2 size; } push;
layout(location = 0) out vec4 outColor;

const int steps = 40;

void main() {
  float h, cosZ;
  lutParams(gl_FragCoord.xy / push.size, h, cosZ);
  const vec3 ro = vec3(0, h, 0);
  const vec3 rd = vec3(sqrt(max(0.0, 1.0 - cosZ * cosZ)), cosZ, 0);
  if(hitsGround(ro, rd)) {
    outColor = vec4(0, 0, 0, 1);
    return;
  }
  const float tMax = atmosphereDistance(ro, rd);
  const float dt   = tMax / float(steps);
  vec3 depth = vec3(0);
  for(int i = 0; i < steps; ++i) {
    const vec3 p = ro + rd * ((float(i) + 0.5) * dt);
    depth += scatteringValues(length(p) - RPlanet, 0.0).extinction * dt;
  }
  outColor = vec4(exp(-depth), 1.0);
}
