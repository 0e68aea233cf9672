#version 450

// Relights every live probe each frame from its stored samples: the sun with its shadow in the far
// cascade, the sky, and a cheap second bounce through the sky probe of the last frame, gathered
// into six directional values (negative and positive side of each axis).
#include "common.glsl"
#include "scene.glsl"
#include "lighting/tonemapping.glsl"
#include "probe/probe_common.glsl"

layout(local_size_x = 64) in;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1, r11f_g11f_b10f) uniform writeonly image2D probesLighting;
layout(binding = 2) uniform sampler2D probesGBuffDiff;
layout(binding = 3) uniform sampler2D probesGBuffNorm;
layout(binding = 4) uniform sampler2D probesGBuffRayT;
layout(binding = 5) uniform sampler2D skyLUT;
layout(binding = 6) uniform sampler2D shadowMap;
layout(binding = 7) uniform sampler2D probesLightingPrev;
layout(binding = 8, std430) readonly buffer HashTable { uint hashTable[]; };
layout(binding = 9, std430) buffer Probes {
  ProbesHeader header;
  Probe probe[];
};

shared uint  probeId;
shared vec3  binColor[64][6];
shared float binWeight[64][6];

vec3 skyRadiance(vec3 dir) {
  return textureLod(skyLUT, skyViewLutUv(dir), 0.0).rgb * scene.GSunIntensity;
}

// The sky probe's light of the last frame for a normal.
vec3 skyProbeAmbient(vec3 n) {
  vec3 ret = vec3(0);
  for(uint axis = 0u; axis < 3u; ++axis) {
    const uint side = n[axis] >= 0.0 ? 1u : 0u;
    ret += texelFetch(probesLightingPrev, probeLightingTexel(0u, axis, side), 0).rgb * (n[axis] * n[axis]);
  }
  return ret;
}

// Lit fraction of a world point in the far cascade; outside it the point counts as lit.
float sunShadow(vec3 pos) {
  const vec4 sh = scene.viewShadow[1] * vec4(pos, 1.0);
  const vec3 p  = sh.xyz / sh.w;
  if(abs(p.x) > 1.0 || abs(p.y) > 1.0)
    return 1.0;
  const vec4  g = textureGather(shadowMap, p.xy * 0.5 + 0.5, 0);
  const float z = clamp(p.z, 0.0, 0.99);
  float lit = 0.0;
  for(int i = 0; i < 4; ++i)
    lit += g[i] <= z ? 0.25 : 0.0;
  return lit;
}

void main() {
  while(true) {
    if(gl_LocalInvocationIndex == 0u)
      probeId = atomicAdd(header.iterator2, 1u);
    barrier();
    const uint p = probeId;
    if(p >= header.count || p >= uint(probe.length()))
      break;
    if((probe[p].bits & UNUSED_BIT) != 0u) {
      barrier();
      continue;
    }

    const uint lane = gl_LocalInvocationIndex;
    for(int b = 0; b < 6; ++b) {
      binColor[lane][b]  = vec3(0);
      binWeight[lane][b] = 0.0;
    }
    for(uint k = 0u; k < 4u; ++k) {
      const uint  s    = lane * 4u + k;
      const vec3  dir  = probeRayDirection(s, probeRays);
      const ivec2 at   = probeSampleTexel(p, s);
      const vec4  diff = texelFetch(probesGBuffDiff, at, 0);
      const uint  bits = uint(diff.a * 255.0 + 0.5);
      vec3  radiance = vec3(0);
      float weight   = 1.0;
      if((bits & SAMPLE_SKY) != 0u) {
        radiance = skyRadiance(dir);
        if((bits & SAMPLE_BAD) != 0u)
          weight = 0.0;
      } else {
        const vec3  n      = texelFetch(probesGBuffNorm, at, 0).xyz * 2.0 - 1.0;
        const float t      = texelFetch(probesGBuffRayT, at, 0).r * probeRayDistance;
        const vec3  albedo = textureAlbedo(diff.rgb);
        const vec3  hit    = probe[p].pos + dir * t;
        float lambert      = dot(n, scene.sunDir);
        lambert            = (bits & SAMPLE_OPAQUE) != 0u ? max(0.0, lambert) : abs(lambert);
        radiance  = albedo * Fd_Lambert * scene.sunColor * lambert * sunShadow(hit);
        radiance += albedo * (scene.ambient + skyProbeAmbient(n)) * 0.5 * smoothstep(0.0, 25.0, t);
        if((bits & SAMPLE_SEMI_SKY) != 0u)
          radiance = 0.25 * radiance + 0.75 * skyRadiance(dir);
      }
      for(int axis = 0; axis < 3; ++axis) {
        const int b = axis * 2 + (dir[axis] >= 0.0 ? 1 : 0);
        binColor[lane][b] += radiance * abs(dir[axis]) * weight;
        binWeight[lane][b] += abs(dir[axis]) * weight;
      }
    }
    barrier();
    for(uint stride = 32u; stride > 0u; stride >>= 1) {
      if(lane < stride) {
        for(int b = 0; b < 6; ++b) {
          binColor[lane][b] += binColor[lane + stride][b];
          binWeight[lane][b] += binWeight[lane + stride][b];
        }
      }
      barrier();
    }
    if(lane < 6u) {
      const float w   = binWeight[0][lane];
      const vec3  val = w > 0.0 ? binColor[0][lane] / w : vec3(0);
      imageStore(probesLighting, probeLightingTexel(p, lane / 2u, lane % 2u), vec4(val * 2.0, 0.0));
    }
    barrier();
  }
}
