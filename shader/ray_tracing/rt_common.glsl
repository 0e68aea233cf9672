#ifndef RT_COMMON_GLSL
#define RT_COMMON_GLSL

// The ray-tracing scene as the ray-query programs see it: the top-level structure over the static
// world and, with RAY_QUERY_AT, the tables that take a hit back to its texture so that alpha-tested
// surfaces let light through where their texture is clear.
#extension GL_EXT_ray_query : enable
#extension GL_EXT_ray_flags_primitive_culling : enable
#ifdef RAY_QUERY_AT
#extension GL_EXT_nonuniform_qualifier : enable
#endif

// Instance masks of the scene's instances.
const uint CM_Opaque       = 0x1u;
const uint CM_Transparent  = 0x2u;
const uint CM_Water        = 0x4u;
const uint CM_ShadowCaster = 0x3u;

// One piece of geometry: its bucket (the index into the three arrays) and, in the low 24 bits of
// the second word, its first triangle; bits 24-31 hold 1 for solid, 2 for water, 0 alpha-tested.
struct RtObjectDesc {
  uint instanceId;
  uint firstPrimitive;
};

layout(binding = 6) uniform accelerationStructureEXT topLevelAS;
#ifdef RAY_QUERY_AT
layout(binding = 7) uniform sampler rtSampler;
layout(binding = 8) uniform texture2D rtTextures[];
// A vertex is nine floats: position, normal, texture coordinate, colour.
layout(binding = 9, std430) readonly buffer RtVbo { float data[]; } rtVbo[];
layout(binding = 10, std430) readonly buffer RtIbo { uint data[]; } rtIbo[];
layout(binding = 11, std430) readonly buffer RtDesc { RtObjectDesc rtDesc[]; };

struct RtHit {
  uint bucket;
  uint triangle;
  bool opaque;
  vec3 bary;
};

// The hit of a query, its candidate (committed = false) or its committed one; the flag must be a
// constant, so each kind has its own function.
#define RT_RESOLVE_HIT(NAME, COMMITTED)                                                            \
  RtHit NAME(rayQueryEXT rq) {                                                                     \
    const uint id = rayQueryGetIntersectionInstanceCustomIndexEXT(rq, COMMITTED) +                 \
                    rayQueryGetIntersectionGeometryIndexEXT(rq, COMMITTED);                        \
    const RtObjectDesc d = rtDesc[id];                                                             \
    const vec2 bc        = rayQueryGetIntersectionBarycentricsEXT(rq, COMMITTED);                  \
    RtHit h;                                                                                       \
    h.bucket   = d.instanceId;                                                                     \
    h.triangle = uint(rayQueryGetIntersectionPrimitiveIndexEXT(rq, COMMITTED)) +                   \
                 (d.firstPrimitive & 0xFFFFFFu);                                                   \
    h.opaque   = (d.firstPrimitive & (1u << 24)) != 0u;                                            \
    h.bary     = vec3(1.0 - bc.x - bc.y, bc.x, bc.y);                                              \
    return h;                                                                                      \
  }
RT_RESOLVE_HIT(resolveCandidate, false)
RT_RESOLVE_HIT(resolveCommitted, true)

vec2 hitUv(in RtHit h) {
  const uint b = h.bucket;
  vec2 uv = vec2(0);
  for(int i = 0; i < 3; ++i) {
    const uint v = rtIbo[nonuniformEXT(b)].data[h.triangle * 3u + uint(i)];
    uv += vec2(rtVbo[nonuniformEXT(b)].data[v * 9u + 6u], rtVbo[nonuniformEXT(b)].data[v * 9u + 7u]) * h.bary[i];
  }
  return uv;
}

vec4 hitTexture(in RtHit h) {
  return textureLod(sampler2D(rtTextures[nonuniformEXT(h.bucket)], rtSampler), hitUv(h), 0.0);
}
#endif

// Whether anything that casts shadows lies on the ray between tMin and tMax. Back faces are culled
// and the first hit ends the query; alpha-tested candidates count only where their texture's alpha
// is above 0.5.
bool rayQueryIsShadowed(vec3 origin, vec3 dir, float tMin, float tMax) {
  const uint flags = gl_RayFlagsCullBackFacingTrianglesEXT | gl_RayFlagsTerminateOnFirstHitEXT |
                     gl_RayFlagsSkipAABBEXT;
  rayQueryEXT rq;
  rayQueryInitializeEXT(rq, topLevelAS, flags, CM_ShadowCaster, origin, tMin, dir, tMax);
#ifdef RAY_QUERY_AT
  while(rayQueryProceedEXT(rq)) {
    if(rayQueryGetIntersectionTypeEXT(rq, false) != gl_RayQueryCandidateIntersectionTriangleEXT)
      continue;
    const RtHit h = resolveCandidate(rq);
    if(hitTexture(h).a > 0.5)
      rayQueryConfirmIntersectionEXT(rq);
  }
#else
  rayQueryProceedEXT(rq);
#endif
  return rayQueryGetIntersectionTypeEXT(rq, true) != gl_RayQueryCommittedIntersectionNoneEXT;
}

#endif
