#version 450

// The sky by marching each pixel's own view ray through the atmosphere with the same tables as the
// sky-view table: the reference form of the sky pass, slow and kept for comparisons.
#include "sky/sky_common.glsl"
#include "scene.glsl"

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D transLut;
layout(binding = 2) uniform sampler2D multiScatLut;

layout(location = 0) out vec4 outColor;

const int steps = 64;

void main() {
  const vec2 ndc    = gl_FragCoord.xy * scene.screenResInv * 2.0 - 1.0;
  const vec4 p4     = scene.viewProjectLwcInv * vec4(ndc, 1.0, 1.0);
  const vec3 rd     = normalize(p4.xyz / p4.w);
  const vec3 ro     = vec3(0, RPlanet + max(scene.plPosY, 1.0), 0);
  const vec3 sunDir = normalize(scene.sunDir);
  const float tMax  = hitsGround(ro, rd) ? groundDistance(ro, rd) : atmosphereDistance(ro, rd);

  vec3 lum = vec3(0), throughput = vec3(1);
  float t = 0.0;
  for(int i = 0; i < steps; ++i) {
    const float tn = tMax * (float(i) + 0.5) / float(steps);
    const float dt = tn - t;
    t = tn;
    const vec3 p = ro + rd * t;
    const ScatteringValues sv = scatteringValues(length(p) - RPlanet, 0.0);
    const vec3 ext     = max(sv.extinction, vec3(1e-12));
    const vec3 sampleT = exp(-dt * ext);
    const float c      = dot(rd, sunDir);
    vec3 S = textureLod(multiScatLut, lutUv(length(p), dot(normalize(p), sunDir)), 0).rgb *
             (sv.rayleighScattering + sv.mieScattering);
    if(!hitsGround(p, sunDir))
      S += sunTransmittance(transLut, p, sunDir) *
           (sv.rayleighScattering * rayleighPhase(c) + sv.mieScattering * miePhase(c));
    lum += throughput * (S - S * sampleT) / ext;
    throughput *= sampleT;
  }
  outColor = vec4(lum * scene.GSunIntensity * scene.exposure, 1.0);
}
