#version 450

#extension GL_GOOGLE_include_directive : enable

#include "drawing.glsl"
#include "scene.glsl"

// Culls every cluster against one view and appends the meshlets of the survivors to their draw
// command's payload slice. MAIN_VIEW adds the screen rectangle, HIZ the occlusion test against the
// depth pyramid and LARGE (the occluder view) drops instance clusters too small to hide anything.
layout(local_size_x = 64) in;

layout(push_constant, std430) uniform Push {
  uint  firstMeshlet;
  int   meshletCount;
  float znear;
} push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1, std430) buffer Payload { uvec4 payload[]; };
layout(binding = 2, std430) readonly buffer Heap { uint heap[]; };
layout(binding = 3, std430) readonly buffer Buckets { Bucket bucket[]; };
layout(binding = 4, std430) buffer Indirect { uint indirect[]; };
layout(binding = 5, std430) readonly buffer Clusters { Cluster clusters[]; };
#if defined(HIZ)
layout(binding = 7) uniform sampler2D hiZ;
#endif

bool frustumTest(const vec3 c, const float r) {
  if (r < 0.0)
    return false;
  for (int i = 0; i < 6; ++i)
    if (dot(vec4(c, 1.0), scene.frustrum[i]) <= -r)
      return false;
  return true;
}

#if defined(MAIN_VIEW)
// The screen rectangle (xy min, zw max, in [0, 1]) and the nearest depth of a world-space sphere.
bool projectSphere(const vec3 centre, const float R, out vec4 aabb, out float depth) {
  const vec3 c = (scene.view * vec4(centre, 1.0)).xyz;
  if (c.z - R < push.znear)
    return false;
  const mat4 P = scene.project;
  depth = P[3][2] / (c.z - R) + P[2][2];

  const float vx   = sqrt(c.x * c.x + c.z * c.z - R * R);
  const float minx = (vx * c.x - c.z * R) / (vx * c.z + c.x * R);
  const float maxx = (vx * c.x + c.z * R) / (vx * c.z - c.x * R);
  const float vy   = sqrt(c.y * c.y + c.z * c.z - R * R);
  const float miny = (vy * c.y - c.z * R) / (vy * c.z + c.y * R);
  const float maxy = (vy * c.y + c.z * R) / (vy * c.z - c.y * R);
  aabb = vec4(minx * P[0][0], miny * P[1][1], maxx * P[0][0], maxy * P[1][1]);
  aabb = aabb * 0.5 + 0.5;
  return true;
}

// The same for an instance: the corners of its bucket's box through its matrix.
bool projectInstance(const Cluster cl, out vec4 aabb, out float depth) {
  const uint  bId = cl.bucketId_commandId >> 16;
  const vec3  b0  = bucket[bId].bbox[0].xyz;
  const vec3  b1  = bucket[bId].bbox[1].xyz;
  const mat4  m   = scene.viewProject * INSTANCE_MATRIX(heap, cl.instanceId);
  aabb  = vec4(1.0, 1.0, -1.0, -1.0);
  depth = 1.0;
  for (uint i = 0u; i < 8u; ++i) {
    const vec3 p = vec3((i & 1u) != 0u ? b1.x : b0.x, (i & 2u) != 0u ? b1.y : b0.y, (i & 4u) != 0u ? b1.z : b0.z);
    const vec4 t = m * vec4(p, 1.0);
    if (t.w < push.znear)
      return false;
    const vec3 s = t.xyz / t.w;
    aabb.xy = min(aabb.xy, s.xy);
    aabb.zw = max(aabb.zw, s.xy);
    depth   = min(depth, s.z);
  }
  aabb = aabb * 0.5 + 0.5;
  return true;
}
#endif

#if defined(HIZ)
bool hiZTest(const vec4 aabb, const float depth) {
  if (depth <= 0.0)
    return true;
  const ivec2 size = textureSize(hiZ, 0);
  const ivec2 tile = max(scene.hiZTileSize, ivec2(1));
  ivec2 lo = ivec2(aabb.xy * vec2(scene.screenRes)) / tile;
  ivec2 hi = ivec2(aabb.zw * vec2(scene.screenRes)) / tile;
  lo = clamp(lo, ivec2(0), size - 1);
  hi = clamp(hi, ivec2(0), size - 1);
  const float z = packHiZ(depth);
  if (lo == hi)
    return z <= texelFetch(hiZ, lo, 0).x;

  const int s     = max(hi.x - lo.x, hi.y - lo.y);
  const int level = min(findMSB(uint(max(s - 1, 0))) + 1, textureQueryLevels(hiZ) - 1);
  const ivec2 at  = lo >> level;
  // Level sizes by the mip rule from the first level: in the program's frames the size query of an
  // upper level did not give it, every texel read was skipped, and whatever spanned more than one
  // tile (every character a few metres away) was hidden.
  const ivec2 lsz = max(textureSize(hiZ, 0) >> level, ivec2(1));
  float far = 0.0;
  for (int i = 0; i < 4; ++i) {
    const ivec2 p = at + ivec2(i & 1, i >> 1);
    if (p.x < lsz.x && p.y < lsz.y)
      far = max(far, texelFetch(hiZ, p, level).x);
  }
  return z <= far;
}
#endif

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if (i >= uint(push.meshletCount) || i >= uint(clusters.length()))
    return;
  const Cluster cl = clusters[i];
  if (cl.sphere.w <= 0.0)
    return;
  if (!frustumTest(cl.sphere.xyz, cl.sphere.w))
    return;

#if defined(MAIN_VIEW)
  vec4  aabb  = vec4(0, 0, 1, 1);
  float depth = 0.0;
  bool  onScreen;
  if (cl.instanceId == NO_INSTANCE)
    onScreen = projectSphere(cl.sphere.xyz, cl.sphere.w, aabb, depth);
  else
    onScreen = projectInstance(cl, aabb, depth);
  if (!onScreen) {
    // Crossing the near plane: the whole screen, nearest possible depth.
    aabb  = vec4(0, 0, 1, 1);
    depth = 0.0;
  }
#if defined(LARGE)
  if (cl.instanceId != NO_INSTANCE) {
    const vec2 texels = (aabb.zw - aabb.xy) * vec2(scene.screenRes) / vec2(max(scene.hiZTileSize, ivec2(1)));
    if (texels.x * texels.y < 16.0)
      return;
  }
#endif
#if defined(HIZ)
  if (!hiZTest(aabb, depth))
    return;
#endif
#endif

  const uint cmdId = cl.bucketId_commandId & 0xFFFFu;
  const uint bId   = cl.bucketId_commandId >> 16;
  if ((cmdId + 1u) * INDIRECT_WORDS > uint(indirect.length()))
    return;
  const uint w = indirect[cmdId * INDIRECT_WORDS + 4u] + atomicAdd(indirect[cmdId * INDIRECT_WORDS + 1u], cl.meshletCount);
  for (uint k = 0u; k < cl.meshletCount; ++k) {
    // A slice that the engine sized too small loses meshlets rather than writing past the buffer.
    if (w + k >= uint(payload.length()))
      break;
    payload[w + k] = uvec4(cl.instanceId, cl.firstMeshlet + k, bId, 0u);
  }
}
