#version 450

// Clusters whose shadow-space footprint covers a page that receives shadow: their meshlets join
// the visible list, and each reserves a pointer word in the scratch buffer's meshlet list.
#define POS_LIST_BINDING 7
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 64) in;

layout(push_constant, std430) uniform Push { uint clusterCount; } push;

layout(binding = 0, r32ui) uniform readonly uimage3D pages;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 5, std430) readonly buffer Clusters { Cluster clusters[]; };
layout(binding = 6, std430) buffer VisList { RtsmHeader header; uvec2 pairs[]; } vis;

void main() {
  const uint id = gl_GlobalInvocationID.x;
  if (id >= push.clusterCount)
    return;
  const Cluster cl = clusters[id];
  if (!(cl.sphere.w > 0.0))
    return;

  const vec4  c    = scene.viewVirtualShadow * vec4(cl.sphere.xyz, 1.0);
  const float half_ = cl.sphere.w / 1024.0;
  const float dz   = cl.sphere.w / 51200.0;
  if (c.z + dz < 0.0 || c.z - dz > 1.0)
    return;
  const vec4  rect  = vec4(c.xy - half_, c.xy + half_);
  const uint  bySize = levelOf(uint(ceil(2.0 * half_ * 32.0)));
  const float edge   = max(max(abs(rect.x), abs(rect.y)), max(abs(rect.z), abs(rect.w)));
  const uint  byPos  = levelOf(uint(ceil(edge)));
  const uint  m      = max(bySize, byPos);
  if (m >= RTSM_PAGE_MIPS)
    return;

  const ivec2 lo = clamp(shadowPage(rect.xy, m), ivec2(0), ivec2(RTSM_PAGE_TBL_SIZE - 1u));
  const ivec2 hi = clamp(shadowPage(rect.zw, m), ivec2(0), ivec2(RTSM_PAGE_TBL_SIZE - 1u));
  const uint  maxDepth = floatBitsToUint(c.z + dz) >> 16;
  bool visible = false;
  for (int y = lo.y; y <= hi.y && !visible; ++y)
    for (int x = lo.x; x <= hi.x && !visible; ++x)
      visible = imageLoad(pages, ivec3(x, y, int(m))).r <= maxDepth;
  if (!visible)
    return;

  const uint n = cl.meshletCount;
  const uint at = atomicAdd(vis.header.visCount, n);
  atomicAdd(pos.alloc, n);
  for (uint i = 0u; i < n; ++i) {
    if (at + i >= uint(vis.pairs.length()))
      break;
    vis.pairs[at + i] = uvec2(id, cl.firstMeshlet + i);
  }
}
