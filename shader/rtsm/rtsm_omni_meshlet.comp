#version 450

// One group per visible light: the transformed meshlets whose sphere meets the light's.
#define POS_LIST_BINDING 6
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(local_size_x = 512) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 1, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 2, std430) readonly buffer Visible { VisibleLights header; LightId list[]; } visible;
layout(binding = 8, rg32ui) uniform writeonly uimage2D lightBins;

shared uint count, list;

bool touches(uint p, vec3 lp, float r) {
  const vec4 s = meshletBounds(p);
  return distance(s.xyz, lp) < r + s.w;
}

void main() {
  const uint lane = gl_LocalInvocationIndex;
  const uint k    = gl_WorkGroupID.x;
  if (k >= min(visible.header.count, uint(visible.list.length())))
    return;
  const uint        id = visible.list[k].id;
  const LightSource l  = lights[id];
  const vec3        lp = l.pos - push.originLwc;
  if (lane == 0u)
    count = 0u;
  barrier();
  const uint meshlets = pos.data[0];
  for (uint m = lane; m < meshlets; m += 512u)
    if (touches(pos.data[1u + m], lp, l.range))
      atomicAdd(count, 1u);
  barrier();
  if (lane == 0u) {
    list = allocScratch(count);
    imageStore(lightBins, ivec2(id, 0), uvec4(list, list == NULL ? 0u : count, 0, 0));
    count = 0u;
  }
  barrier();
  if (list == NULL)
    return;
  for (uint m = lane; m < meshlets; m += 512u) {
    const uint p = pos.data[1u + m];
    if (touches(p, lp, l.range))
      pos.data[list + atomicAdd(count, 1u)] = p;
  }
}
