#version 450

// Screen-space ambient occlusion: up to 32 hemisphere samples per pixel against the depth, binned
// by direction so that one wall does not count many times. A work group stops sampling once its
// estimate has settled.
#include "common.glsl"
#include "scene.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(push_constant, std140) uniform Push {
  mat4 proj;
  mat4 projInv;
} push;

layout(binding = 0, r8) uniform writeonly image2D ssaoBuf;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform sampler2D  gbufDiffuse;
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;

shared uint groupIterations;
shared uint changed;

ivec2 screenSize;

vec3 viewPos(ivec2 at, float z) {
  const vec2 ndc = (vec2(at) + 0.5) / vec2(screenSize) * 2.0 - 1.0;
  const vec4 p   = push.projInv * vec4(ndc, z, 1.0);
  return p.xyz / p.w;
}

float depthAt(ivec2 at) {
  return texelFetch(depth, clamp(at, ivec2(0), screenSize - 1), 0).r;
}

vec3 normalFromDepth(ivec2 at, float z, vec3 c) {
  const float zl = depthAt(at - ivec2(2, 0)), zr = depthAt(at + ivec2(2, 0));
  const float zt = depthAt(at - ivec2(0, 2)), zb = depthAt(at + ivec2(0, 2));
  const bool  left = abs(zl - z) < abs(zr - z);
  const bool  top  = abs(zt - z) < abs(zb - z);
  const vec3  h    = left ? viewPos(at - ivec2(2, 0), zl) : viewPos(at + ivec2(2, 0), zr);
  const vec3  v    = top ? viewPos(at - ivec2(0, 2), zt) : viewPos(at + ivec2(0, 2), zb);
  vec3 n = normalize(cross(v - c, h - c));
  if(left != top)
    n = -n;
  return n;
}

uint wangHash(uint s) {
  s = (s ^ 61u) ^ (s >> 16u);
  s *= 9u;
  s = s ^ (s >> 4u);
  s *= 0x27d4eb2du;
  s = s ^ (s >> 15u);
  return s;
}

// The cell of a direction in a 5 x 5 octahedral grid.
int cellOf(vec3 d) {
  d /= (abs(d.x) + abs(d.y) + abs(d.z));
  vec2 p = d.z >= 0.0 ? d.xy : octWrap(d.xy);
  const ivec2 c = clamp(ivec2((p * 0.5 + 0.5) * 5.0), ivec2(0), ivec2(4));
  return c.y * 5 + c.x;
}

void main() {
  screenSize     = textureSize(depth, 0);
  const ivec2 at = ivec2(gl_GlobalInvocationID.xy);
  const bool valid = all(lessThan(at, screenSize));
  const float z    = valid ? depthAt(at) : 1.0;

  if(gl_LocalInvocationIndex == 0u)
    groupIterations = 0u;
  barrier();
  const uint myIterations = (!valid || z >= 1.0) ? 0u : (z >= 0.999 ? 1u : 8u);
  atomicMax(groupIterations, myIterations);
  barrier();
  const uint iterations = groupIterations;

  const vec3 c = viewPos(at, z);
  const vec3 n = valid && z < 1.0 ? normalFromDepth(at, z, c) : vec3(0, 0, 1);
  const vec3 t = normalize(abs(n.x) > 0.5 ? cross(n, vec3(0, 1, 0)) : cross(n, vec3(1, 0, 0)));
  const vec3 b = cross(n, t);
  const float rot = float(wangHash(uint(at.x) * 1664525u + uint(at.y))) * (2.0 * M_PI / 4294967296.0);
  const float cr  = cos(rot), sr = sin(rot);

  float cellW[25];
  for(int i = 0; i < 25; ++i)
    cellW[i] = 0.0;
  // The cells sampled, a bit each.
  uint cellS = 0u;
  float value = 1.0, prev = 1.0;
  uint  samples = 0u;

  for(uint it = 0u; it < iterations; ++it) {
    if(it < myIterations) {
      for(uint s = 0u; s < 4u; ++s) {
        const uint  i   = s * 8u + it;
        const vec3  hs  = sampleHemisphereCos(hammersley(i, 32u));
        const vec2  xy  = vec2(hs.x * cr - hs.y * sr, hs.x * sr + hs.y * cr);
        const vec3  dir = t * xy.x + b * xy.y + n * hs.z;
        const vec3  p   = c + dir * (100.0 * (0.5 + float(i) / 32.0));
        const vec4  clip = push.proj * vec4(p, 1.0);
        const vec3  ndc  = clip.xyz / clip.w;
        if(clip.w <= 0.0 || any(greaterThan(abs(ndc.xy), vec2(1.0))))
          continue;
        const ivec2 sat = ivec2((ndc.xy * 0.5 + 0.5) * vec2(screenSize));
        const float sz  = depthAt(sat);
        const int   cell = cellOf(vec3(dot(dir, t), dot(dir, b), dot(dir, n)));
        cellS |= 1u << uint(cell);
        if(floor(sz * 32768.0 + 0.5) < floor(ndc.z * 32768.0)) {
          const vec3  hit = viewPos(sat, sz);
          const vec3  dh  = hit - c;
          const float q   = dot(dh, dh) / (100.0 * 100.0);
          cellW[cell] = max(cellW[cell], 2.0 / (q + 1.0));
        }
      }
      samples += 4u;
      float sum = 0.0, empty = 0.0;
      for(int k = 0; k < 25; ++k) {
        sum += cellW[k];
        if((cellS & (1u << uint(k))) != 0u && cellW[k] <= 0.0)
          empty += 1.0;
      }
      const float occlusion = sum + empty > 0.0 ? sum / (sum + empty) : 0.0;
      value = 1.0 - occlusion;
    }
    if(gl_LocalInvocationIndex == 0u)
      changed = 0u;
    barrier();
    if(abs(value - prev) >= 0.1 + 0.005 * float(samples))
      atomicAdd(changed, 1u);
    prev = value;
    barrier();
    // Every invocation reads the count before the next iteration clears it; a group split over
    // several subgroups would otherwise see the next clear in some of them and leave the loop
    // there alone.
    const bool settled = changed < 4u;
    barrier();
    if(settled)
      break;
  }
  if(valid)
    imageStore(ssaoBuf, at, vec4(value));
}
