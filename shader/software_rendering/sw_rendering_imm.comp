#version 450

#extension GL_GOOGLE_include_directive : enable

#include "software_rendering/swr_common.glsl"

// Immediate rasteriser: one work group per cluster draws the cluster's first meshlet into the
// visibility image; the nearest fragment wins through an atomic maximum on the inverted depth.
// The image is cleared by the debug blit that shows it.
layout(local_size_x = 64) in;

shared uvec2 counts;
shared vec4  clip[MeshletVerts];
shared vec4  pixel[MeshletVerts];
shared uvec3 prims[MeshletPrims];

void main() {
  const uint g = gl_WorkGroupID.x + push.firstMeshlet;
  const uint i = gl_LocalInvocationIndex;
  if (g >= push.meshletCount)
    return;
  const Cluster cl = clusters[g];
  // Objects move: only world-space clusters are drawn, and a freed cluster names no meshlet.
  if (cl.instanceId != NO_INSTANCE || !(cl.sphere.w > 0.0))
    return;

  const uint bucketId = cl.bucketId_commandId >> 16;
  const uint meshlet  = cl.firstMeshlet;
  const vec2 size     = vec2(imageSize(outputImage));

  if (i == 0u)
    counts = meshletCounts(bucketId, meshlet);
  barrier();
  const uint primCount = counts.x, vertCount = counts.y;

  if (i < vertCount)
    clip[i] = scene.viewProject * vec4(staticPosition(bucketId, meshlet, i), 1.0);
  barrier();

  if (i < primCount) {
    uvec3      t = meshletTriangle(bucketId, meshlet, i, vertCount);
    const vec4 a = clip[t.x], b = clip[t.y], c = clip[t.z];
    const bool culled =
        (a.x < -a.w && b.x < -b.w && c.x < -c.w) || (a.x > a.w && b.x > b.w && c.x > c.w) ||
        (a.y < -a.w && b.y < -b.w && c.y < -c.w) || (a.y > a.w && b.y > b.w && c.y > c.w) ||
        (a.z < -a.w && b.z < -b.w && c.z < -c.w) || (a.z > a.w && b.z > b.w && c.z > c.w) ||
        a.w <= 0.0 || b.w <= 0.0 || c.w <= 0.0;
    if (culled)
      t = uvec3(0);
    prims[i] = t;
  }
  if (i < vertCount)
    pixel[i] = toPixels(clip[i], size);
  barrier();

  const ivec2 lane = ivec2(i % 8u, i / 8u);
  for (uint p = 0u; p < primCount; ++p) {
    const uvec3 t = prims[p];
    const vec4  a = pixel[t.x], b = pixel[t.y], c = pixel[t.z];
    const float area = edgeFunction(a.xy, b.xy, c.xy);
    // Back faces, and the culled triangles stored as one vertex three times.
    if (!(area > 0.0))
      continue;
    const ivec2 lo = clamp(ivec2(round(min(a.xy, min(b.xy, c.xy)))), ivec2(0), ivec2(size));
    const ivec2 hi = clamp(ivec2(round(max(a.xy, max(b.xy, c.xy)))), ivec2(0), ivec2(size));
    for (int y = lo.y + lane.y; y < hi.y; y += 8) {
      for (int x = lo.x + lane.x; x < hi.x; x += 8) {
        const vec2 at = vec2(x, y) + 0.5;
        const vec3 e  = vec3(edgeFunction(b.xy, c.xy, at), edgeFunction(c.xy, a.xy, at), edgeFunction(a.xy, b.xy, at));
        if (e.x < 0.0 || e.y < 0.0 || e.z < 0.0)
          continue;
        const vec3  bary = e / area;
        const float z    = dot(bary, vec3(a.z, b.z, c.z));
        if (z < 0.0 || z > 1.0)
          continue;
        imageAtomicMax(outputImage, ivec2(x, y), packDepthColor(1.0 - z, bary));
      }
    }
  }
}
