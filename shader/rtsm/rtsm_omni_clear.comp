#version 450

// Starts the point-light chain: empty visible lists, and the scratch allocator past the room of
// the meshlet pointer list.
#define POS_LIST_BINDING 0
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(local_size_x = 1) in;

layout(push_constant, std430) uniform Push { uint clusterCount; } push;

layout(binding = 1, std430) buffer VisList { RtsmHeader header; uvec2 pairs[]; } vis;
layout(binding = 2, std430) buffer Visible { VisibleLights header; LightId list[]; } visible;

void main() {
  vis.header.visCount = 0u;
  vis.header.one1     = 1u;
  vis.header.one2     = 1u;
  // The light lists are allocated before the clusters are culled, so the pointer list reserves
  // room for every meshlet the visible list can hold, not only one word a cluster.
  pos.alloc   = 1u + max(push.clusterCount, uint(vis.pairs.length()));
  pos.data[0] = 0u;
  visible.header = VisibleLights(0u, 1u, 1u, 0u);
}
