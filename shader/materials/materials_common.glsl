#ifndef MATERIALS_COMMON_GLSL
#define MATERIALS_COMMON_GLSL

// What every stage of the material programs shares: the mesh kinds, the bindings of the one
// descriptor set, the push block and the record of varyings the defines of a variant call for.

#extension GL_GOOGLE_include_directive : enable
#if defined(BINDLESS)
#extension GL_EXT_nonuniform_qualifier : enable
#endif

#include "drawing.glsl"
#include "scene.glsl"
// drawing.glsl already has the pyramid's depth packing; keep the shared copy under another name.
#define packHiZ packHiZShared
#include "common.glsl"
#undef packHiZ

#define T_LANDSCAPE 0
#define T_OBJ       1
#define T_SKINING   2
#define T_MORPH     3
#define T_PFX       4

#if !defined(MESH_TYPE)
#define MESH_TYPE 255
#endif

#if (MESH_TYPE == T_OBJ) || (MESH_TYPE == T_SKINING) || (MESH_TYPE == T_MORPH)
#define LVL_OBJECT 1
#endif

const int  MAX_NUM_SKELETAL_NODES = 96;
const int  MAX_MORPH_LAYERS       = 4;
const uint MaxVert                = 64u;
const uint MaxPrim                = 64u;
const uint MaxInd                 = 192u;

#define L_Scene      0
#define L_Payload    1
#define L_Instance   2
#define L_Pfx        L_Instance
#define L_Bucket     3
#define L_Ibo        4
#define L_Vbo        5
#define L_Diffuse    6
#define L_Sampler    7
#define L_Shadow0    8
#define L_Shadow1    9
#define L_VsmPages   8
#define L_VsmLights  9
#define L_MorphId    10
#define L_Morph      11
#define L_SceneClr   12
#define L_GDepth     13
#define L_CmdOffsets 14

#if defined(VIRTUAL_SHADOW)
layout(push_constant, std430) uniform Push { uint commandId; } push;
#else
layout(push_constant, std430) uniform Push {
  uint firstMeshlet;
  int  meshletCount;
} push;
#endif

layout(binding = L_Scene, std140) uniform UboScene { SceneDesc scene; };
// Particle draws bind no bucket records (their slot keeps whatever the previous draw left there, a
// texture as often as not), so their programs must not declare them.
#if MESH_TYPE != T_PFX
layout(binding = L_Bucket, std430) readonly buffer Buckets { Bucket bucket[]; };
#endif

// Depth passes of solid materials bind no texture (the draw commands leave it out), so their
// programs must not declare one.
#if !defined(DEPTH_ONLY) || defined(ATEST)
#if defined(BINDLESS)
layout(binding = L_Diffuse) uniform texture2D textureD[];
#else
layout(binding = L_Diffuse) uniform texture2D textureD;
#endif
layout(binding = L_Sampler) uniform sampler samplerMain;
#endif

// The fields of the record follow from the defines of the variant.
#if !defined(DEPTH_ONLY) || defined(ATEST)
#define MAT_VARYINGS_UV 1
#endif
#if !defined(DEPTH_ONLY)
#define MAT_VARYINGS_NORMAL 1
#endif
#if (defined(FLAT_NORMAL) && !defined(DEPTH_ONLY)) || defined(FORWARD) || defined(WATER)
#define MAT_VARYINGS_POS 1
#endif
#if defined(VT_COLOR) && !defined(DEPTH_ONLY)
#define MAT_VARYINGS_COLOR 1
#endif

struct Varyings {
#if defined(MAT_VARYINGS_UV)
  vec2 uv;
#endif
#if defined(MAT_VARYINGS_NORMAL)
  vec3 normal;
#endif
#if defined(MAT_VARYINGS_POS)
  vec3 pos;
#endif
#if defined(MAT_VARYINGS_COLOR)
  vec4 color;
#endif
#if !defined(MAT_VARYINGS_UV) && !defined(MAT_VARYINGS_NORMAL) && !defined(MAT_VARYINGS_POS) && \
    !defined(MAT_VARYINGS_COLOR)
  float dummy;
#endif
};

#endif
