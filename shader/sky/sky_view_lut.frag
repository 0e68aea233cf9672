#version 450

// The sky's radiance over all view directions from the eye (in units of the sun's intensity):
// single scattering of the sun and, at night, of the moon, plus the multiple-scattering term.
#include "sky/sky_common.glsl"
#include "scene.glsl"

layout(push_constant, std140) uniform Push { vec2 size; } push;
layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D transLut;
layout(binding = 2) uniform sampler2D multiScatLut;
layout(binding = 3) uniform sampler2D cloudsLut;

layout(location = 0) out vec4 outColor;

const int steps = 32;

// The inverse of skyViewLutUv.
vec3 skyViewLutDir(vec2 uv) {
  const float az = (uv.x - 0.5) * 2.0 * M_PI;
  const float s  = uv.y * 2.0 - 1.0;
  const float a  = sign(s) * s * s * M_PI * 0.5;
  return vec3(cos(a) * cos(az), sin(a), cos(a) * sin(az));
}

vec3 scatterFrom(vec3 p, vec3 rd, vec3 lightDir, ScatteringValues sv) {
  if(hitsGround(p, lightDir))
    return vec3(0);
  const float c = dot(rd, lightDir);
  return sunTransmittance(transLut, p, lightDir) *
         (sv.rayleighScattering * rayleighPhase(c) + sv.mieScattering * miePhase(c));
}

void main() {
  const vec3  rd     = skyViewLutDir(gl_FragCoord.xy / push.size);
  const vec3  ro     = vec3(0, RPlanet + max(scene.plPosY, 1.0), 0);
  const vec3  sunDir = normalize(scene.sunDir);
  const vec3  moon   = normalize(vec3(-1, 1, 0));
  const vec3  moonK  = scene.isNight * NightAmbient / max(scene.GSunIntensity, 1.0);
  const float clouds = textureLod(cloudsLut, vec2((scene.isNight + 0.5) * 0.5, 0.5), 0).a;

  const float tMax = hitsGround(ro, rd) ? groundDistance(ro, rd) : atmosphereDistance(ro, rd);
  vec3 lum = vec3(0), throughput = vec3(1);
  float t = 0.0;
  for(int i = 0; i < steps; ++i) {
    const float tn = tMax * (float(i) + 0.3) / float(steps);
    const float dt = tn - t;
    t = tn;
    const vec3 p = ro + rd * t;
    const ScatteringValues sv = scatteringValues(length(p) - RPlanet, clouds);
    const vec3 ext     = max(sv.extinction, vec3(1e-12));
    const vec3 sampleT = exp(-dt * ext);
    const vec3 ms      = textureLod(multiScatLut, lutUv(length(p), dot(normalize(p), sunDir)), 0).rgb;
    const vec3 S = scatterFrom(p, rd, sunDir, sv) + scatterFrom(p, rd, moon, sv) * moonK +
                   ms * (sv.rayleighScattering + sv.mieScattering);
    lum += throughput * (S - S * sampleT) / ext;
    throughput *= sampleT;
  }
  outColor = vec4(lum, (throughput.r + throughput.g + throughput.b) / 3.0);
}
