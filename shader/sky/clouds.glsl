#ifndef SKY_CLOUDS_GLSL
#define SKY_CLOUDS_GLSL

// The game's cloud and star layers on a shell around the planet, lit by the sky.
#include "sky/sky_common.glsl"

// Texture coordinates of the shell's point seen along `rd` from `ro` (metres from the centre).
vec2 cloudsUv(vec3 ro, vec3 rd) {
  const float b  = dot(ro, rd);
  const float c  = dot(ro, ro) - RClouds * RClouds;
  const float t  = -b + sqrt(max(b * b - c, 0.0));
  const vec3  n  = normalize((ro + rd * t) * 0.01);
  return 2000.0 * vec2(atan(n.z, n.y), atan(n.x, n.y));
}

// Day layers over night layers; alpha is the layers' cover. `skyLight` lights the day layers.
vec4 cloudsColor(vec2 uv, vec4 offsets, float night, vec3 skyLight, in sampler2D day0, in sampler2D day1,
                 in sampler2D night0, in sampler2D night1) {
  vec4 d0 = texture(day0, uv * 0.3 + vec2(offsets.x, 0));
  vec4 d1 = texture(day1, uv * 0.3 + vec2(offsets.z, 0));
  vec4 n0 = texture(night0, uv * 0.6 + 0.5);
  vec4 n1 = texture(night1, uv * 0.3 + vec2(offsets.z, 0));
  d0.rgb = pow(d0.rgb, vec3(2.2));
  d1.rgb = pow(d1.rgb, vec3(2.2));
  n0.rgb = pow(n0.rgb, vec3(2.2));
  n1.rgb = pow(n1.rgb, vec3(2.2));
  d0.a *= 0.2;
  d1.a *= 0.2;
  n1.a *= 0.1;

  vec4 day = mixClr(d1, d0);
  day.rgb *= skyLight * 5.0;
  day.a   *= (1.0 - night);
  vec4 nt  = mixClr(n1, n0);
  nt.rgb  *= 0.000014;
  nt.a    *= night;
  return mixClr(day, nt);
}

#endif
