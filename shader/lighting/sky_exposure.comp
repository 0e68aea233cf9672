#version 450

// The frame's light levels from the sky: the sun and ambient through the atmosphere and the
// clouds, and the exposure that keeps the brighter of the lit objects and the sky in range.
#include "common.glsl"
#include "scene.glsl"
#include "sky/sky_common.glsl"

layout(local_size_x = 128) in;

layout(push_constant, std140) uniform Push {
  float baseL;
  float sunOcclusion;
} push;

layout(binding = 0, std140) buffer UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D viewCldLut;
layout(binding = 2) uniform sampler2D transLut;
layout(binding = 3) uniform sampler2D cloudsLut;
layout(binding = 4) uniform sampler2D irradianceLut;

shared vec2 range[128];

float luminance(vec3 c) {
  return dot(c, vec3(0.2125, 0.7154, 0.0721));
}

void main() {
  const uint t = gl_LocalInvocationID.x;
  vec2 r = vec2(1e30, -1e30);
  for(uint k = 0u; k < 8u; ++k) {
    const vec3  h = sampleHemisphere(hammersley(t * 8u + k, 1024u));
    const float l = luminance(textureLod(viewCldLut, skyViewLutUv(vec3(h.x, h.z, h.y)), 0).rgb);
    r = vec2(min(r.x, l), max(r.y, l));
  }
  range[t] = r;
  barrier();
  for(uint step = 64u; step > 0u; step >>= 1u) {
    if(t < step)
      range[t] = vec2(min(range[t].x, range[t + step].x), max(range[t].y, range[t + step].y));
    barrier();
  }
  if(t != 0u)
    return;

  const vec3  sunDir = normalize(scene.sunDir);
  const vec3  tr     = textureLod(transLut, lutUv(RPlanet + 1.0, sunDir.y), 0).rgb;
  const float a      = textureLod(cloudsLut, vec2((scene.isNight + 0.5) * 0.5, 0.5), 0).a;
  const float c      = 1.0 - a * a * a * a;

  const vec3  sun    = scene.sunColor * tr;
  const vec3  amb    = scene.ambient * tr;
  const vec3  obj    = sun / M_PI + amb + texelFetch(irradianceLut, ivec2(2, 1), 0).rgb;
  const float objLum = luminance(obj);
  const float skyLum = (range[0].x + range[0].y) * 0.5 * scene.GSunIntensity;
  const float lum    = max(2.5 * objLum, 1.5 * skyLum * c);

  scene.sunColor     = sun * c * push.sunOcclusion;
  scene.ambient      = amb * c;
  scene.exposure     = 1.0 / max(1.25 * lum + push.baseL, 1e-7);
  scene.luminanceMed = lum;
}
