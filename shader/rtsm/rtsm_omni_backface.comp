#version 450

// One group per visible light: of its meshlets, the triangles that face the light within its
// range; their list replaces the light's meshlet list.
#define POS_LIST_BINDING 6
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(local_size_x = 512) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 1, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 2, std430) readonly buffer Visible { VisibleLights header; LightId list[]; } visible;
layout(binding = 8, rg32ui) uniform uimage2D lightBins;

shared uint count, list;

bool facing(uint ref, vec3 lp, float r) {
  const RtsmTriangle t = loadTriangle(ref);
  const vec3 n = cross(t.b - t.a, t.c - t.a);
  const float len = length(n);
  if (!(len > 0.0))
    return false;
  const float d = dot(n / len, lp - t.a);
  return d > 0.0 && d < r;
}

void main() {
  const uint lane = gl_LocalInvocationIndex;
  const uint k    = gl_WorkGroupID.x;
  if (k >= min(visible.header.count, uint(visible.list.length())))
    return;
  const uint        id  = visible.list[k].id;
  const LightSource l   = lights[id];
  const vec3        lp  = l.pos - push.originLwc;
  const uvec2       bin = imageLoad(lightBins, ivec2(id, 0)).xy;
  const uint meshlets   = bin.x == NULL ? 0u : bin.y;
  if (lane == 0u)
    count = 0u;
  barrier();
  for (uint m = 0u; m < meshlets; ++m) {
    const uint p = pos.data[bin.x + m];
    if (lane < meshletPrimCount(p) && facing((p << 8) | lane, lp, l.range))
      atomicAdd(count, 1u);
  }
  barrier();
  if (lane == 0u)
    list = allocScratch(count);
  barrier();
  if (lane == 0u)
    count = 0u;
  barrier();
  if (list != NULL) {
    for (uint m = 0u; m < meshlets; ++m) {
      const uint p = pos.data[bin.x + m];
      if (lane < meshletPrimCount(p) && facing((p << 8) | lane, lp, l.range))
        pos.data[list + atomicAdd(count, 1u)] = (p << 8) | lane;
    }
  }
  barrier();
  if (lane == 0u)
    imageStore(lightBins, ivec2(id, 0), uvec4(list, list == NULL ? 0u : count, 0, 0));
}
