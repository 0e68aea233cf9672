#version 450

#extension GL_GOOGLE_include_directive : enable
#if defined(MESH_STAGE)
#extension GL_EXT_mesh_shader : require
#endif

// The vertices of the meshlets of one draw command. The vertex stage draws each meshlet as one
// instance of 192 vertices and drops the triangles past its count; the mesh stage (MESH_STAGE) gives
// each meshlet one work group of 64 invocations.

#include "materials/vertex_process.glsl"

#if defined(MESH_STAGE)
layout(local_size_x = 64) in;
layout(triangles, max_vertices = 64, max_primitives = 64) out;
layout(location = 0) flat out uint bucketIdOut[];
layout(location = 1) out Varyings shOut[];
#if defined(VIRTUAL_SHADOW)
layout(location = 3) flat out uint mipOut[];
#endif
#define VARYING(field) shOut[i].field
#else
layout(location = 0) flat out uint bucketIdOut;
layout(location = 1) out Varyings shOut;
#if defined(VIRTUAL_SHADOW)
layout(location = 3) flat out uint mipOut;
#endif
#define VARYING(field) shOut.field
#endif

#if defined(VIRTUAL_SHADOW)
out gl_PerVertex {
  vec4 gl_Position;
  float gl_ClipDistance[4];
}
#if defined(MESH_STAGE)
gl_MeshVerticesEXT[]
#endif
;
#endif

#define QuietNaN uintBitsToFloat(0x7FC00000u)

#if defined(MESH_STAGE)
#define CLIP_POSITION gl_MeshVerticesEXT[i].gl_Position
#define CLIP_DISTANCE(k) gl_MeshVerticesEXT[i].gl_ClipDistance[k]
#define MIP_OUT mipOut[i]
#define BUCKET_OUT bucketIdOut[i]
void emitVertex(const uint i, const uvec4 task, const uint local) {
#else
#define CLIP_POSITION gl_Position
#define CLIP_DISTANCE(k) gl_ClipDistance[k]
#define MIP_OUT mipOut
#define BUCKET_OUT bucketIdOut
void emitVertex(const uvec4 task, const uint local) {
#endif
  const Vertex v = pullVertex(task, local);
#if defined(VIRTUAL_SHADOW)
  vec4 clip;
  uint mip;
  CLIP_POSITION = vsmPlace(v.pos, task.w & 0xFFFFu, clip, mip);
  CLIP_DISTANCE(0) = clip.x;
  CLIP_DISTANCE(1) = clip.y;
  CLIP_DISTANCE(2) = clip.z;
  CLIP_DISTANCE(3) = clip.w;
  MIP_OUT = mip;
#else
  CLIP_POSITION = scene.viewProject * vec4(v.pos, 1.0);
#endif
  BUCKET_OUT = task.z;
#if defined(MAT_VARYINGS_UV)
  VARYING(uv) = v.uv;
#endif
#if defined(MAT_VARYINGS_NORMAL)
  VARYING(normal) = v.normal;
#endif
#if defined(MAT_VARYINGS_POS)
  VARYING(pos) = v.pos;
#endif
#if defined(MAT_VARYINGS_COLOR)
  VARYING(color) = v.color;
#endif
#if !defined(MAT_VARYINGS_UV) && !defined(MAT_VARYINGS_NORMAL) && !defined(MAT_VARYINGS_POS) && \
    !defined(MAT_VARYINGS_COLOR)
  VARYING(dummy) = 0.0;
#endif
}

#if defined(MESH_STAGE)
void main() {
  const uvec4 task   = taskOf(gl_WorkGroupID.x);
  const uvec2 counts = meshletCounts(task.z, task.y);
  SetMeshOutputsEXT(counts.y, counts.x);
  const uint i = gl_LocalInvocationIndex;
  if (i < counts.x)
    gl_PrimitiveTriangleIndicesEXT[i] = meshletTriangle(task.z, task.y, i, counts.y);
  if (i < counts.y)
    emitVertex(i, task, i);
}
#else
void main() {
  const uvec4 task   = taskOf(uint(gl_InstanceIndex));
  const uvec2 counts = meshletCounts(task.z, task.y);
  const uint prim    = uint(gl_VertexIndex) / 3u;
  if (prim >= counts.x) {
    gl_Position = vec4(QuietNaN);
    BUCKET_OUT  = 0u;
    return;
  }
  const uvec3 tri = meshletTriangle(task.z, task.y, prim, counts.y);
  emitVertex(task, tri[uint(gl_VertexIndex) % 3u]);
}
#endif
