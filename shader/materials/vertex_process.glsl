#ifndef VERTEX_PROCESS_GLSL
#define VERTEX_PROCESS_GLSL

// Pulling and transforming the vertices of one meshlet: the index and vertex words of its bucket,
// its instance record, bones and morph layers. No vertex attributes are bound.

#include "materials/materials_common.glsl"

layout(binding = L_Payload, std430) readonly buffer Payload { uvec4 payload[]; };
layout(binding = L_Instance, std430) readonly buffer Heap { uint heap[]; };
#if defined(VIRTUAL_SHADOW)
// The page list's header is 88 words (see virtual_shadow/vsm_common.glsl); the entries follow.
layout(binding = L_VsmPages, std430) readonly buffer VsmPages { uint vsmHeader[88]; uint pageList[]; };
layout(binding = L_CmdOffsets, std430) readonly buffer CmdOffsets { uint indirect[]; };
#include "virtual_shadow/vsm_common.glsl"
#include "virtual_shadow/vsm_lights.glsl"
layout(binding = L_VsmLights, std430) readonly buffer VsmLights { LightSource vsmLights[]; };
#endif

#if defined(BINDLESS)
layout(binding = L_Ibo, std430) readonly buffer Ibo { uint indexes[]; } ibo[];
layout(binding = L_Vbo, std430) readonly buffer Vbo { float vertices[]; } vbo[];
#else
layout(binding = L_Ibo, std430) readonly buffer Ibo { uint indexes[]; } ibo[1];
layout(binding = L_Vbo, std430) readonly buffer Vbo { float vertices[]; } vbo[1];
#endif

#if MESH_TYPE == T_MORPH
#if defined(BINDLESS)
layout(binding = L_MorphId, std430) readonly buffer MorphId { int index[]; } morphId[];
layout(binding = L_Morph, std430) readonly buffer MorphSamples { vec4 samples[]; } morph[];
#else
layout(binding = L_MorphId, std430) readonly buffer MorphId { int index[]; } morphId[1];
layout(binding = L_Morph, std430) readonly buffer MorphSamples { vec4 samples[]; } morph[1];
#endif
#endif

#if defined(BINDLESS)
#define BUCKET_INDEX(b) nonuniformEXT(b)
#else
#define BUCKET_INDEX(b) 0
#endif

// The task of a meshlet: x instance, y meshlet, z bucket, w the page of a virtual shadow.
uvec4 taskOf(uint i) {
#if defined(VIRTUAL_SHADOW)
  return payload[indirect[push.commandId * INDIRECT_WORDS + 4u] + i];
#else
  return payload[push.firstMeshlet + i];
#endif
}

// Triangle and vertex counts of a meshlet, at most 64 each whatever the marker word says.
uvec2 meshletCounts(uint bucketId, uint meshlet) {
  const uint last = ibo[BUCKET_INDEX(bucketId)].indexes[meshlet * MaxPrim + MaxPrim - 1u];
  if ((last & 0xFFu) == ((last >> 8) & 0xFFu))
    return uvec2(min((last >> 16) & 0xFFu, MaxPrim), min((last >> 24) & 0xFFu, MaxVert));
  return uvec2(MaxPrim, MaxVert);
}

// The three local vertices of a triangle, each kept inside the meshlet's vertices.
uvec3 meshletTriangle(uint bucketId, uint meshlet, uint prim, uint vertCount) {
  const uint w  = ibo[BUCKET_INDEX(bucketId)].indexes[meshlet * MaxPrim + prim];
  const uint mx = max(vertCount, 1u) - 1u;
  return min(uvec3(w & 0xFFu, (w >> 8) & 0xFFu, (w >> 16) & 0xFFu), uvec3(mx));
}

float vboFloat(uint bucketId, uint i) {
  return vbo[BUCKET_INDEX(bucketId)].vertices[i];
}

vec2 vboVec2(uint bucketId, uint i) {
  return vec2(vboFloat(bucketId, i), vboFloat(bucketId, i + 1u));
}

vec3 vboVec3(uint bucketId, uint i) {
  return vec3(vboFloat(bucketId, i), vboFloat(bucketId, i + 1u), vboFloat(bucketId, i + 2u));
}

uint vboUint(uint bucketId, uint i) {
  return floatBitsToUint(vboFloat(bucketId, i));
}

#if defined(LVL_OBJECT)
mat4 instanceMatrix(uint id) {
  return INSTANCE_MATRIX(heap, id);
}

float instanceFatness(uint id) {
  return uintBitsToFloat(heap[id * 16u + 12u]);
}

uint instanceAnimPtr(uint id) {
  return heap[id * 16u + 13u];
}

mat4 boneMatrix(uint i) {
  const uint b = i * 16u;
  return mat4(uintBitsToFloat(heap[b + 0u]), uintBitsToFloat(heap[b + 1u]), uintBitsToFloat(heap[b + 2u]),
              uintBitsToFloat(heap[b + 3u]), uintBitsToFloat(heap[b + 4u]), uintBitsToFloat(heap[b + 5u]),
              uintBitsToFloat(heap[b + 6u]), uintBitsToFloat(heap[b + 7u]), uintBitsToFloat(heap[b + 8u]),
              uintBitsToFloat(heap[b + 9u]), uintBitsToFloat(heap[b + 10u]), uintBitsToFloat(heap[b + 11u]),
              uintBitsToFloat(heap[b + 12u]), uintBitsToFloat(heap[b + 13u]), uintBitsToFloat(heap[b + 14u]),
              uintBitsToFloat(heap[b + 15u]));
}
#endif

#if MESH_TYPE == T_MORPH
// The sum of the morph layers at a vertex of the bucket's vertex buffer.
vec3 morphOffset(uint bucketId, uint animPtr, uint vertex) {
  vec3 ret = vec3(0);
  for (int i = 0; i < MAX_MORPH_LAYERS; ++i) {
    const uint d      = (animPtr + uint(i)) * 4u;
    const uint offset = heap[d + 0u];
    const uint s0     = heap[d + 1u];
    const uint s1     = heap[d + 2u];
    const vec2 ai     = unpackUnorm2x16(heap[d + 3u]);
    if (ai.y <= 0.0)
      continue;
    const int index = morphId[BUCKET_INDEX(bucketId)].index[offset + vertex];
    if (index < 0)
      continue;
    const vec3 a = morph[BUCKET_INDEX(bucketId)].samples[s0 + uint(index)].xyz;
    const vec3 b = morph[BUCKET_INDEX(bucketId)].samples[s1 + uint(index)].xyz;
    ret += mix(a, b, ai.x) * ai.y;
  }
  return ret;
}
#endif

// One vertex after the transform: world position, normal, texture coordinate and colour.
struct Vertex {
  vec3 pos;
  vec3 normal;
  vec2 uv;
  vec4 color;
};

Vertex pullVertex(uvec4 task, uint local) {
  const uint instanceId = task.x;
  const uint bucketId   = task.z;
  const uint index      = task.y * MaxVert + local;
  Vertex v;
#if MESH_TYPE == T_SKINING
  const uint w = index * 23u;
  v.normal     = vboVec3(bucketId, w + 0u);
  v.uv         = vboVec2(bucketId, w + 3u);
  v.color      = unpackUnorm4x8(vboUint(bucketId, w + 5u));
  const uint boneIds  = vboUint(bucketId, w + 18u);
  const uint animPtr  = instanceAnimPtr(instanceId);
  v.pos = vec3(0);
  for (uint i = 0u; i < 4u; ++i) {
    const vec3  local = vboVec3(bucketId, w + 6u + i * 3u);
    const uint  bone  = (boneIds >> (i * 8u)) & 0xFFu;
    const float wt    = vboFloat(bucketId, w + 19u + i);
    v.pos += (boneMatrix(animPtr + bone) * vec4(local, 1.0)).xyz * wt;
  }
  const mat4 obj = instanceMatrix(instanceId);
  v.normal = (obj * vec4(v.normal, 0.0)).xyz;
  v.pos += v.normal * instanceFatness(instanceId);
#else
  const uint w = index * 9u;
  v.pos        = vboVec3(bucketId, w + 0u);
  v.normal     = vboVec3(bucketId, w + 3u);
  v.uv         = vboVec2(bucketId, w + 6u);
  v.color      = unpackUnorm4x8(vboUint(bucketId, w + 8u));
#if MESH_TYPE == T_MORPH
  v.pos += morphOffset(bucketId, instanceAnimPtr(instanceId), index);
#endif
#if defined(LVL_OBJECT)
  const mat4 obj = instanceMatrix(instanceId);
  v.normal = (obj * vec4(v.normal, 0.0)).xyz;
  v.pos    = (obj * vec4(v.pos, 1.0)).xyz + v.normal * instanceFatness(instanceId);
#endif
#endif
  return v;
}

#if defined(VIRTUAL_SHADOW)
// Page-relative position `xy` (in pages, 0 to size inside the page) of a vertex with clip w `w`,
// moved to its atlas page and made a clip position; the clip distances keep the primitive inside
// the page. Both stay homogeneous so that a perspective point-light face interpolates correctly.
vec4 vsmAtlasClip(vec2 xy, vec2 size, float z, float w, uint pageId, out vec4 clip) {
  const vec2 atlas = vec2(pageId % 64u, pageId / 64u);
  clip             = vec4(xy.x, size.x * w - xy.x, xy.y, size.y * w - xy.y);
  return vec4(((xy + atlas * w) / 64.0) * 2.0 - w, z, w);
}

// The vertex placed in its page of the atlas. A sun page takes the clipmap level's cells; a
// point-light page holds one cube face of the light, seen from the light with its projective
// depth, from the page's first atlas page over its pages per side.
vec4 vsmPlace(vec3 pos, uint pageId, out vec4 clip, out uint mip) {
  const uint page = pageList[pageId];
  const vec2 size = vec2(vsmPageSize(page));
  if(vsmPageIsOmni(page)) {
    mip                 = 0u;
    const uint lf       = vsmPageLightFace(page);
    const uint light    = lf / 6u;
    if(light >= uint(vsmLights.length())) {
      clip = vec4(-1);
      return vec4(uintBitsToFloat(0x7FC00000u));
    }
    const LightSource l = vsmLights[light];
    const vec3 f        = vsmOmniFaceSpace((pos - l.pos) / l.range, int(lf % 6u));
    const vec4 pr       = vsmOmniProject(f);
    // Face coordinate (u, v) / depth x 0.5 + 0.5, in pages, times the depth.
    const vec2 xy = (pr.xy * 0.5 + 0.5 * pr.w) * size;
    return vsmAtlasClip(xy, size, pr.z, pr.w, pageId, clip);
  }
  const vec4 p = scene.viewVirtualShadow * vec4(pos, 1.0);
  mip          = uint(vsmPageMip(page));
  const vec2 cell = vec2(vsmPageCell(page));
  const vec2 xy   = ((p.xy / float(1u << mip)) * 0.5 + 0.5) * 32.0 - cell;
  return vsmAtlasClip(xy, size, p.z, 1.0, pageId, clip);
}
#endif

#endif
