#version 450

// Clusters that touch a visible light's sphere add their meshlets to the visible list.
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(local_size_x = 128) in;

layout(push_constant, std430) uniform Push {
  float znear;
  uint  clusterCount;
} push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 2, std430) readonly buffer Visible { VisibleLights header; LightId list[]; } visible;
layout(binding = 3, std430) buffer VisList { RtsmHeader header; uvec2 pairs[]; } vis;
layout(binding = 5, std430) readonly buffer Clusters { Cluster clusters[]; };

void main() {
  const uint id = gl_GlobalInvocationID.x;
  if (id >= push.clusterCount)
    return;
  const Cluster cl = clusters[id];
  if (!(cl.sphere.w > 0.0))
    return;
  const uint n = min(visible.header.count, uint(visible.list.length()));
  bool near_ = false;
  for (uint k = 0u; k < n && !near_; ++k) {
    const LightSource l = lights[visible.list[k].id];
    near_ = distance(l.pos, cl.sphere.xyz) < l.range + cl.sphere.w;
  }
  if (!near_)
    return;
  const uint at = atomicAdd(vis.header.visCount, cl.meshletCount);
  for (uint i = 0u; i < cl.meshletCount; ++i) {
    if (at + i >= uint(vis.pairs.length()))
      break;
    vis.pairs[at + i] = uvec2(id, cl.firstMeshlet + i);
  }
}
