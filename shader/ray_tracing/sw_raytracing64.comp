#version 450

// The sun tracer in one-dimensional work groups of WORKGROUP_SIZE invocations, each covering an
// 8-pixel-wide strip of WORKGROUP_SIZE / 8 rows. Compiled with the others; no pass runs it.
#include "ray_tracing/sw_raytracing.glsl"

#ifndef WORKGROUP_SIZE
#define WORKGROUP_SIZE 64
#endif

layout(local_size_x = WORKGROUP_SIZE) in;

ivec2 pixelOf() {
  const uint rows  = uint(WORKGROUP_SIZE) / 8u;
  const uint tiles = (uint(imageSize(outputImage).x) + 7u) / 8u;
  const uint tile  = gl_WorkGroupID.x;
  const uint i     = gl_LocalInvocationID.x;
  return ivec2((tile % tiles) * 8u + i % 8u, (tile / tiles) * rows + i / 8u);
}
