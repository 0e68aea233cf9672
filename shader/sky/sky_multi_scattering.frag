#version 450

// Light scattered more than once, in the approximation of an isotropic second order: 8 x 8
// directions around each point, 20 steps each, ground bounces included; L / (1 - f_ms).
#include "sky/sky_common.glsl"

layout(push_constant, std140) uniform Push { vec2 size; } push;
layout(binding = 0) uniform sampler2D transLut;
layout(location = 0) out vec4 outColor;

const int   dirs  = 8;
const int   steps = 20;
const float isotropicPhase = 1.0 / (4.0 * M_PI);

void main() {
  float h, cosZ;
  lutParams(gl_FragCoord.xy / push.size, h, cosZ);
  const vec3 ro     = vec3(0, h, 0);
  const vec3 sunDir = vec3(0, cosZ, sqrt(max(0.0, 1.0 - cosZ * cosZ)));

  vec3 lum = vec3(0), fms = vec3(0);
  for(int i = 0; i < dirs; ++i) {
    for(int j = 0; j < dirs; ++j) {
      const float theta = M_PI * (float(i) + 0.5) / float(dirs);
      const float phi   = acos(1.0 - 2.0 * (float(j) + 0.5) / float(dirs));
      const vec3  rd    = vec3(cos(theta) * sin(phi), cos(phi), sin(theta) * sin(phi));

      const bool  ground = hitsGround(ro, rd);
      const float tMax   = ground ? groundDistance(ro, rd) : atmosphereDistance(ro, rd);
      vec3 throughput = vec3(1), l = vec3(0), f = vec3(0);
      float t = 0.0;
      for(int s = 0; s < steps; ++s) {
        const float tNext = tMax * (float(s) + 0.3) / float(steps);
        const float dt    = tNext - t;
        t = tNext;
        const vec3 p  = ro + rd * t;
        const float ph = length(p);
        const ScatteringValues sv = scatteringValues(ph - RPlanet, 0.0);
        const vec3 scattering = sv.rayleighScattering + sv.mieScattering;
        const vec3 ext        = max(sv.extinction, vec3(1e-12));
        const vec3 sampleT    = exp(-dt * ext);
        const float shadow    = hitsGround(p, sunDir) ? 0.0 : 1.0;
        const vec3 S          = shadow * sunTransmittance(transLut, p, sunDir) * scattering * isotropicPhase;
        l += throughput * (S - S * sampleT) / ext;
        f += throughput * (scattering - scattering * sampleT) / ext;
        throughput *= sampleT;
      }
      if(ground) {
        const vec3  p  = ro + rd * tMax;
        const vec3  up = normalize(p);
        if(dot(up, sunDir) > 0.0)
          l += throughput * sunTransmittance(transLut, p, sunDir) * GGroundAlbedo;
      }
      lum += l;
      fms += f;
    }
  }
  lum /= float(dirs * dirs);
  fms /= float(dirs * dirs);
  outColor = vec4(lum / (1.0 - fms), 1.0);
}
