#version 450

// Transforms one visible meshlet into the scratch buffer: into shadow space for the sun, keeping
// the triangles that face it, or (OMNI) into camera-relative world space keeping all of them.
#extension GL_EXT_nonuniform_qualifier : enable
#define POS_LIST_BINDING 0
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 64) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2, std430) readonly buffer VisList { RtsmHeader header; uvec2 pairs[]; } vis;
layout(binding = 5, std430) readonly buffer Clusters { Cluster clusters[]; };
layout(binding = 6, std430) readonly buffer Heap { uint heap[]; };
layout(binding = 7, std430) readonly buffer Buckets { Bucket buckets[]; };
layout(binding = 8, std430) readonly buffer Ibo { uint indexes[]; } ibo[];
layout(binding = 9, std430) readonly buffer Vbo { float vertices[]; } vbo[];
layout(binding = 10, std430) readonly buffer MorphId { int index[]; } morphId[];
layout(binding = 11, std430) readonly buffer Morph { vec4 samples[]; } morph[];

shared vec3 vert[MaxVert];
shared vec2 uv[MaxVert];
shared uint used[MaxVert];
shared uint remap[MaxVert];
shared uint keptTri[MaxPrim];
shared uint primCount, vertCount, keptPrims, keptVerts, outPtr;
shared vec4 bounds;
shared uint bmin[3], bmax[3], radiusBits;

float vboFloat(uint b, uint i) { return vbo[nonuniformEXT(b)].vertices[i]; }
vec3  vboVec3(uint b, uint i) { return vec3(vboFloat(b, i), vboFloat(b, i + 1u), vboFloat(b, i + 2u)); }

mat4 boneMatrix(uint i) {
  const uint b = i * 16u;
  mat4 m;
  for (uint c = 0u; c < 4u; ++c)
    m[c] = vec4(uintBitsToFloat(heap[b + c * 4u + 0u]), uintBitsToFloat(heap[b + c * 4u + 1u]),
                uintBitsToFloat(heap[b + c * 4u + 2u]), uintBitsToFloat(heap[b + c * 4u + 3u]));
  return m;
}

vec3 morphOffset(uint b, uint animPtr, uint vertex) {
  vec3 ret = vec3(0);
  for (uint i = 0u; i < 4u; ++i) {
    const uint d  = (animPtr + i) * 4u;
    const vec2 ai = unpackUnorm2x16(heap[d + 3u]);
    if (ai.y <= 0.0)
      continue;
    const int index = morphId[nonuniformEXT(b)].index[heap[d + 0u] + vertex];
    if (index < 0)
      continue;
    const vec3 s0 = morph[nonuniformEXT(b)].samples[heap[d + 1u] + uint(index)].xyz;
    const vec3 s1 = morph[nonuniformEXT(b)].samples[heap[d + 2u] + uint(index)].xyz;
    ret += mix(s0, s1, ai.x) * ai.y;
  }
  return ret;
}

// A vertex in world space as the bucket's flags say, and its texture coordinate.
vec3 worldVertex(uint bucketId, uint flags, uint instanceId, uint index, out vec2 tex) {
  if ((flags & BK_SKIN) != 0u) {
    const uint w = index * 23u;
    tex = vec2(vboFloat(bucketId, w + 3u), vboFloat(bucketId, w + 4u));
    const uint animPtr = heap[instanceId * 16u + 13u];
    const uint boneIds = floatBitsToUint(vboFloat(bucketId, w + 18u));
    vec3 p = vec3(0);
    for (uint k = 0u; k < 4u; ++k)
      p += (boneMatrix(animPtr + ((boneIds >> (k * 8u)) & 0xFFu)) * vec4(vboVec3(bucketId, w + 6u + k * 3u), 1.0)).xyz *
           vboFloat(bucketId, w + 19u + k);
    const vec3 n = (INSTANCE_MATRIX(heap, instanceId) * vec4(vboVec3(bucketId, w), 0.0)).xyz;
    return p + n * uintBitsToFloat(heap[instanceId * 16u + 12u]);
  }
  const uint w = index * 9u;
  tex = vec2(vboFloat(bucketId, w + 6u), vboFloat(bucketId, w + 7u));
  vec3 p = vboVec3(bucketId, w);
  if (instanceId == NO_INSTANCE)
    return p;
  if ((flags & BK_MORPH) != 0u)
    p += morphOffset(bucketId, heap[instanceId * 16u + 13u], index);
  const mat4 obj = INSTANCE_MATRIX(heap, instanceId);
  const vec3 n   = (obj * vec4(vboVec3(bucketId, w + 3u), 0.0)).xyz;
  return (obj * vec4(p, 1.0)).xyz + n * uintBitsToFloat(heap[instanceId * 16u + 12u]);
}

void main() {
  const uint i  = gl_LocalInvocationIndex;
  const uint vi = gl_WorkGroupID.x;
  if (vi >= uint(vis.pairs.length()))
    return;
  const Cluster cl      = clusters[vis.pairs[vi].x];
  const uint    meshlet = vis.pairs[vi].y;
  const uint    bucketId = cl.bucketId_commandId >> 16;
  const uint    flags    = buckets[bucketId].flags;
  // Water never casts traced shadows.
  if ((flags & BK_WATER) != 0u)
    return;

  if (i == 0u) {
    const uint last = ibo[nonuniformEXT(bucketId)].indexes[meshlet * MaxPrim + MaxPrim - 1u];
    if ((last & 0xFFu) == ((last >> 8) & 0xFFu)) {
      primCount = min((last >> 16) & 0xFFu, MaxPrim);
      vertCount = min((last >> 24) & 0xFFu, MaxVert);
    } else {
      primCount = MaxPrim;
      vertCount = MaxVert;
    }
    keptPrims = 0u;
    keptVerts = 0u;
    radiusBits = 0u;
    for (int k = 0; k < 3; ++k) {
      bmin[k] = 0xFFFFFFFFu;
      bmax[k] = 0u;
    }
  }
  used[i] = 0u;
  barrier();

  if (i < vertCount) {
    vec2 tex;
    const vec3 w = worldVertex(bucketId, flags, cl.instanceId, meshlet * MaxVert + i, tex);
    uv[i] = tex;
#if defined(OMNI)
    vert[i] = w - push.originLwc;
#else
    vert[i] = (scene.viewVirtualShadow * vec4(w, 1.0)).xyz;
#endif
  }
  barrier();

  if (i < primCount) {
    const uint  word = ibo[nonuniformEXT(bucketId)].indexes[meshlet * MaxPrim + i];
    const uvec3 t    = min(uvec3(word & 0xFFu, (word >> 8) & 0xFFu, (word >> 16) & 0xFFu), uvec3(max(vertCount, 1u) - 1u));
    bool keep = t.x != t.y && t.y != t.z && t.x != t.z;
#if !defined(OMNI)
    const vec3 a = vert[t.x], b = vert[t.y], c = vert[t.z];
    keep = keep && ((b - c).x * (a - c).y - (b - c).y * (a - c).x) > 0.0;
#endif
    if (keep) {
      atomicAdd(keptPrims, 1u);
      used[t.x] = 1u;
      used[t.y] = 1u;
      used[t.z] = 1u;
    }
    keptTri[i] = keep ? (t.x | (t.y << 8) | (t.z << 16)) : 0xFFFFFFFFu;
  }
  barrier();

  // Vertices keep their order among those that remain.
  if (i == 0u) {
    uint n = 0u;
    for (uint k = 0u; k < vertCount; ++k) {
      remap[k] = n;
      n += used[k];
    }
    keptVerts = n;
    outPtr    = NULL;
    if (keptPrims > 0u)
      outPtr = allocScratch(MeshletHeaderSize + MaxPrim + n * 4u);
  }
  barrier();
  const uint p = outPtr;
  if (p == NULL)
    return;

  if (i < vertCount && used[i] != 0u) {
    const uint at = p + MeshletHeaderSize + MaxPrim + remap[i] * 4u;
    pos.data[at + 0u] = floatBitsToUint(vert[i].x);
    pos.data[at + 1u] = floatBitsToUint(vert[i].y);
    pos.data[at + 2u] = floatBitsToUint(vert[i].z);
    pos.data[at + 3u] = packHalf2x16(uv[i]);
    // Non-negative floats order as their bits.
    for (int k = 0; k < 3; ++k) {
      const float v = vert[i][k];
      atomicMin(bmin[k], floatBitsToUint(v) ^ (floatBitsToUint(v) >= 0x80000000u ? 0xFFFFFFFFu : 0x80000000u));
      atomicMax(bmax[k], floatBitsToUint(v) ^ (floatBitsToUint(v) >= 0x80000000u ? 0xFFFFFFFFu : 0x80000000u));
    }
  }
  if (i == 0u) {
    uint n = 0u;
    for (uint k = 0u; k < primCount; ++k) {
      const uint t = keptTri[k];
      if (t == 0xFFFFFFFFu)
        continue;
      const uvec3 v = uvec3(t & 0xFFu, (t >> 8) & 0xFFu, (t >> 16) & 0xFFu);
      keptTri[n++] = remap[v.x] | (remap[v.y] << 8) | (remap[v.z] << 16) | ((flags & 0xFFu) << 24);
    }
    keptPrims = n;
  }
  barrier();
  if (i < keptPrims)
    pos.data[p + MeshletHeaderSize + i] = keptTri[i];

  vec3 lo, hi;
  for (int k = 0; k < 3; ++k) {
    const uint a = bmin[k], b = bmax[k];
    lo[k] = uintBitsToFloat(a ^ ((a & 0x80000000u) != 0u ? 0x80000000u : 0xFFFFFFFFu));
    hi[k] = uintBitsToFloat(b ^ ((b & 0x80000000u) != 0u ? 0x80000000u : 0xFFFFFFFFu));
  }
#if defined(OMNI)
  const vec3 centre = (lo + hi) * 0.5;
  if (i < vertCount && used[i] != 0u)
    atomicMax(radiusBits, floatBitsToUint(distance(vert[i], centre)));
  barrier();
  if (i == 0u) {
    pos.data[p + 0u] = floatBitsToUint(centre.x);
    pos.data[p + 1u] = floatBitsToUint(centre.y);
    pos.data[p + 2u] = floatBitsToUint(centre.z);
    pos.data[p + 3u] = radiusBits;
    pos.data[p + 4u] = keptVerts;
  }
#else
  if (i == 0u) {
    pos.data[p + 0u] = floatBitsToUint(lo.x);
    pos.data[p + 1u] = floatBitsToUint(lo.y);
    pos.data[p + 2u] = floatBitsToUint(hi.x);
    pos.data[p + 3u] = floatBitsToUint(hi.y);
    pos.data[p + 4u] = floatBitsToUint(hi.z);
  }
#endif
  if (i == 0u) {
    pos.data[p + 5u] = (bucketId << 8) | keptPrims;
    const uint n = atomicAdd(pos.data[0], 1u);
    pos.data[1u + n] = p;
  }
}
