#ifndef SWR_COMMON_GLSL
#define SWR_COMMON_GLSL

// What the three compute rasterisers share: their bindings, the packing of the visibility image
// and the loading of one meshlet from the bindless arrays of the buckets.

#extension GL_GOOGLE_include_directive : enable
#extension GL_EXT_nonuniform_qualifier : enable

#include "drawing.glsl"
#include "scene.glsl"

const uint MeshletPrims = 64u;
const uint MeshletVerts = 64u;

layout(push_constant, std430) uniform Push {
  uint  firstMeshlet;
  uint  meshletCount;
  float znear;
} push;

layout(binding = 0, r32ui) uniform uimage2D outputImage;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D depth;
layout(binding = 4, std430) readonly buffer Clusters { Cluster clusters[]; };
layout(binding = 5, std430) readonly buffer Ibo { uint indexes[]; } ibo[];
layout(binding = 6, std430) readonly buffer Vbo { float vertices[]; } vbo[];
layout(binding = 7) uniform texture2D textures[];
layout(binding = 8) uniform sampler samplerMain;

// RGB 5-6-5 of a colour clamped to [0, 1], rounded to the nearest step.
uint packColor(vec3 c) {
  const uvec3 q = uvec3(round(clamp(c, vec3(0), vec3(1)) * vec3(31, 63, 31)));
  return (q.r << 11) | (q.g << 5) | q.b;
}

// Depth in the high half (truncated to 16 bits), colour in the low half: an atomic maximum keeps
// the larger depth field.
uint packDepthColor(float d, vec3 c) {
  return (uint(d * 65535.0) << 16) | packColor(c);
}

// Which side of the edge a -> b the point p lies on, scaled by the edge's length.
float edgeFunction(vec2 a, vec2 b, vec2 p) {
  return (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
}

// Triangle and vertex counts of a meshlet from its marker word, at most 64 each.
uvec2 meshletCounts(uint bucketId, uint meshlet) {
  const uint last = ibo[nonuniformEXT(bucketId)].indexes[meshlet * MeshletPrims + MeshletPrims - 1u];
  if ((last & 0xFFu) == ((last >> 8) & 0xFFu))
    return uvec2(min((last >> 16) & 0xFFu, MeshletPrims), min((last >> 24) & 0xFFu, MeshletVerts));
  return uvec2(MeshletPrims, MeshletVerts);
}

// The three local vertices of a triangle, kept inside the meshlet's vertices.
uvec3 meshletTriangle(uint bucketId, uint meshlet, uint prim, uint vertCount) {
  const uint w  = ibo[nonuniformEXT(bucketId)].indexes[meshlet * MeshletPrims + prim];
  const uint mx = max(vertCount, 1u) - 1u;
  return min(uvec3(w & 0xFFu, (w >> 8) & 0xFFu, (w >> 16) & 0xFFu), uvec3(mx));
}

float vboFloat(uint bucketId, uint i) {
  return vbo[nonuniformEXT(bucketId)].vertices[i];
}

vec3 vboVec3(uint bucketId, uint i) {
  return vec3(vboFloat(bucketId, i), vboFloat(bucketId, i + 1u), vboFloat(bucketId, i + 2u));
}

// A world-space vertex of the landscape (nine floats a vertex).
vec3 staticPosition(uint bucketId, uint meshlet, uint local) {
  return vboVec3(bucketId, (meshlet * MeshletVerts + local) * 9u);
}

// Pixel coordinates, depth and 1 / w of a clip-space position.
vec4 toPixels(vec4 clip, vec2 size) {
  const float iw = 1.0 / clip.w;
  const vec3  n  = clip.xyz * iw;
  return vec4((n.xy * 0.5 + 0.5) * size, n.z, iw);
}

bool frustumTest(const vec3 c, const float r) {
  for (int i = 0; i < 6; ++i)
    if (dot(vec4(c, 1.0), scene.frustrum[i]) <= -r)
      return false;
  return true;
}

// The screen rectangle (xy min, zw max, in [0, 1]) of a view-space sphere, the sphere projection
// of the culling programs.
vec4 sphereRect(const vec3 c, const float R) {
  const mat4  P    = scene.project;
  const float vx   = sqrt(max(c.x * c.x + c.z * c.z - R * R, 0.0));
  const float minx = (vx * c.x - c.z * R) / (vx * c.z + c.x * R);
  const float maxx = (vx * c.x + c.z * R) / (vx * c.z - c.x * R);
  const float vy   = sqrt(max(c.y * c.y + c.z * c.z - R * R, 0.0));
  const float miny = (vy * c.y - c.z * R) / (vy * c.z + c.y * R);
  const float maxy = (vy * c.y + c.z * R) / (vy * c.z - c.y * R);
  return vec4(minx * P[0][0], miny * P[1][1], maxx * P[0][0], maxy * P[1][1]) * 0.5 + 0.5;
}

float projectedDepth(const float z) {
  const mat4 P = scene.project;
  return P[3][2] / z + P[2][2];
}

#endif
