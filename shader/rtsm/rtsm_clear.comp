#version 450

// Clears the sun page table, the visible-meshlet header and the scratch allocator.
#define POS_LIST_BINDING 2
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(push_constant, std430) uniform Push { uint clusterCount; } push;

layout(binding = 0, r32ui) uniform writeonly uimage3D pages;
layout(binding = 1, std430) buffer VisList { RtsmHeader header; uvec2 pairs[]; } vis;

void main() {
  const ivec3 at = ivec3(gl_GlobalInvocationID);
  if (all(lessThan(at, imageSize(pages))))
    imageStore(pages, at, uvec4(0xFFFFFFFFu));
  if (at == ivec3(0)) {
    vis.header.visCount = 0u;
    vis.header.one1     = 1u;
    vis.header.one2     = 1u;
    pos.alloc           = 1u;
    pos.data[0]         = 0u;
  }
}
