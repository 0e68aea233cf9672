#version 450

// What the water surfaces of the G-buffer reflect, added to the scene: the sky above the water
// (none below it), weighted by the exact Fresnel term and tinted by the water. With SSR the
// reflected ray is first marched through the stashed opaque scene, whose hits replace the sky.
#include "common.glsl"
#include "scene.glsl"

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  sceneOpaque;
layout(binding = 2) uniform sampler2D  gbufDiffuse;
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;
layout(binding = 5) uniform sampler2D  sceneDepth;
layout(binding = 6) uniform sampler2D  viewCldLut;

layout(location = 0) out vec4 outColor;

vec3 worldAt(vec2 ndc, float z) {
  const vec4 p = scene.viewProjectInv * vec4(ndc, z, 1.0);
  return p.xyz / p.w;
}

#if defined(SSR)
// The distance along the ray to the nearest frustum plane it leaves through, the left and right
// planes aside (a reflection may run off the side of the screen and come back); -1 for none.
float rayLength(vec3 ro, vec3 rd) {
  float len = -1.0;
  for(int i = 2; i < 6; ++i) {
    const vec4  pl  = scene.frustrum[i];
    const float den = dot(pl.xyz, rd);
    if(den >= 0.0)
      continue;
    const float t = -(dot(pl.xyz, ro) + pl.w) / den;
    if(t > 0.0 && (len < 0.0 || t < len))
      len = t;
  }
  return len;
}

vec3 toScreen(vec3 pos) {
  const vec4 p = scene.viewProject * vec4(pos, 1.0);
  return p.xyz / p.w;
}

vec3 screenSpaceReflection(vec3 start, vec3 refl, vec3 sky, ivec2 at, float waterZ) {
  const float len = rayLength(start, refl);
  if(len <= 0.0)
    return sky;
  const vec3  s0    = toScreen(start);
  const vec3  s1    = toScreen(start + refl * len);
  const float noise = interleavedGradientNoise(vec2(at));

  int  occluded = 0;
  bool hit      = false;
  vec2 hitUv    = vec2(0);
  for(int i = 1; i <= 64; ++i) {
    float t = (float(i) + noise) / 64.0;
    t *= t;
    const vec3 s = mix(s0, s1, t);
    if(s.z >= 1.0)
      break;
    const vec2 uv = s.xy * 0.5 + 0.5;
    if(any(lessThan(uv, vec2(0))) || any(greaterThan(uv, vec2(1))))
      continue;
    const float opaque = textureLod(sceneDepth, uv, 0).r;
    if(opaque >= 1.0 || opaque > s.z)
      continue;
    const vec3 p = worldAt(s.xy, opaque);
    if(dot(p - start, refl) < 0.0) {
      ++occluded;
      continue;
    }
    hit   = true;
    hitUv = uv;
    break;
  }
  if(hit)
    return mix(sky, textureLod(sceneOpaque, hitUv, 0).rgb, smoothstep(0.0, 0.1, hitUv.y));
  if(occluded > 50) {
    const float behind = texelFetch(sceneDepth, at, 0).r;
    const float dist   = linearDepth(behind, scene.clipInfo) - linearDepth(waterZ, scene.clipInfo);
    return sky * (0.1 + 0.9 * smoothstep(0.0, 0.25, 0.0005 * dist));
  }
  return sky;
}
#endif

// The reflection of one water pixel, or false where the water reflects nothing.
bool reflectionAt(ivec2 at, out vec3 color) {
  color             = vec3(0);
  const vec3  n     = decodeNormal(texelFetch(gbufNormal, at, 0).r);
  const float z     = texelFetch(depth, at, 0).r;
  const bool  under = scene.underWater != 0u;
  const float ior   = under ? IorAir : IorWater;

  const vec2 ndc   = (vec2(at) + 0.5) * scene.screenResInv * 2.0 - 1.0;
  const vec3 start = worldAt(ndc, z);
  const vec3 view  = normalize(start - scene.camPos);
  vec3 refl        = reflect(view, n);
  if(!under && refl.y < 0.0) {
    refl.y = 0.0;
    refl   = length(refl) > 0.0 ? normalize(refl) : vec3(1, 0, 0);
  }

  const float f = fresnel(abs(dot(view, n)), ior);
  if(f <= 0.0001)
    return false;

  vec3 sky = vec3(0);
  if(!under)
    sky = textureLod(viewCldLut, skyViewLutUv(refl), 0).rgb * scene.GSunIntensity * scene.exposure;

#if defined(SSR)
  const vec3 reflection = screenSpaceReflection(start, refl, sky, at, z);
#else
  const vec3 reflection = sky;
#endif
  color = reflection * WaterAlbedo * f;
  return true;
}

void main() {
  const ivec2 at   = ivec2(gl_FragCoord.xy);
  const vec4  diff = texelFetch(gbufDiffuse, at, 0);
  // Discarding only at the end: a GPU that runs pixels in lockstep (a software one) keeps running
  // a discarded pixel's lane, and the march of the pixels without water would cost it the full
  // 64 steps. Behind the branch, a group with no water skips the march.
  vec3 color   = vec3(0);
  const bool reflects = isGBufWater(diff.a) && reflectionAt(at, color);
  if(!reflects)
    discard;
  outColor = vec4(color, 0.0);
}
