#version 460

// New probes trace their 256 rays once against the ray-tracing scene and keep what the rays hit
// (albedo, normal, distance, sample bits) in the probe G-buffer; relighting reuses it every frame.
// Persistent work groups take the probes one at a time.
#include "common.glsl"
#include "scene.glsl"
#include "probe/probe_common.glsl"
#include "ray_tracing/rt_common.glsl"

layout(local_size_x = 64) in;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1, rgba8) uniform writeonly image2D probesGBuffDiff;
layout(binding = 2, rgba8) uniform writeonly image2D probesGBuffNorm;
layout(binding = 3, r16) uniform writeonly image2D probesGBuffRayT;
layout(binding = 4, std430) readonly buffer HashTable { uint hashTable[]; };
layout(binding = 5, std430) buffer Probes {
  ProbesHeader header;
  Probe probe[];
};

shared uint probeId;
shared uint badCount;

void store(uint p, uint s, vec3 albedo, uint bits, vec3 n, float t) {
  const ivec2 at = probeSampleTexel(p, s);
  imageStore(probesGBuffDiff, at, vec4(albedo, float(bits) / 255.0));
  imageStore(probesGBuffNorm, at, vec4(n * 0.5 + 0.5, 0.0));
  imageStore(probesGBuffRayT, at, vec4(t / probeRayDistance));
}

// Whether a ray that ignores everything but opaque geometry escapes to the sky.
bool escapesOpaque(vec3 origin, vec3 dir) {
  rayQueryEXT rq;
  rayQueryInitializeEXT(rq, topLevelAS, gl_RayFlagsOpaqueEXT | gl_RayFlagsCullNoOpaqueEXT |
                        gl_RayFlagsCullBackFacingTrianglesEXT | gl_RayFlagsTerminateOnFirstHitEXT |
                        gl_RayFlagsSkipAABBEXT, 0xFF, origin, 0.0, dir, probeRayDistance);
  rayQueryProceedEXT(rq);
  return rayQueryGetIntersectionTypeEXT(rq, true) == gl_RayQueryCommittedIntersectionNoneEXT;
}

void traceSample(uint p, uint s, vec3 origin) {
  const vec3 dir = probeRayDirection(s, probeRays);
  if(p == 0u) {
    store(p, s, vec3(0), SAMPLE_SKY, vec3(0), probeRayDistance);
    return;
  }
  rayQueryEXT rq;
  rayQueryInitializeEXT(rq, topLevelAS, gl_RayFlagsCullBackFacingTrianglesEXT | gl_RayFlagsSkipAABBEXT, 0xFF,
                        origin, 0.0, dir, probeRayDistance);
  while(rayQueryProceedEXT(rq)) {
    if(rayQueryGetIntersectionTypeEXT(rq, false) != gl_RayQueryCandidateIntersectionTriangleEXT)
      continue;
    // Alpha-tested surfaces let the ray through where the texture is clear.
    if(hitTexture(resolveCandidate(rq)).a > 0.5)
      rayQueryConfirmIntersectionEXT(rq);
  }
  if(rayQueryGetIntersectionTypeEXT(rq, true) == gl_RayQueryCommittedIntersectionNoneEXT) {
    const bool bad = dir.y < -0.9;
    if(bad)
      atomicAdd(badCount, 1u);
    store(p, s, vec3(0), SAMPLE_SKY | (bad ? SAMPLE_BAD : 0u), vec3(0), probeRayDistance);
    return;
  }

  const RtHit h    = resolveCommitted(rq);
  const float t    = rayQueryGetIntersectionTEXT(rq, true);
  const bool front = rayQueryGetIntersectionFrontFaceEXT(rq, true);
  const vec4 tex   = hitTexture(h);
  vec3 nObj = vec3(0);
  for(int i = 0; i < 3; ++i) {
    const uint v = rtIbo[nonuniformEXT(h.bucket)].data[h.triangle * 3u + uint(i)];
    nObj += vec3(rtVbo[nonuniformEXT(h.bucket)].data[v * 9u + 3u], rtVbo[nonuniformEXT(h.bucket)].data[v * 9u + 4u],
                 rtVbo[nonuniformEXT(h.bucket)].data[v * 9u + 5u]) * h.bary[i];
  }
  const mat4x3 toWorld = rayQueryGetIntersectionObjectToWorldEXT(rq, true);
  vec3 n = toWorld * vec4(nObj, 0.0);
  n = dot(n, n) > 0.0 ? normalize(n) : -dir;

  uint bits = h.opaque ? SAMPLE_OPAQUE : 0u;
  if(t < probeBadHitT || (!front && h.opaque))
    bits |= SAMPLE_BAD;
  if(!h.opaque && escapesOpaque(origin, dir))
    bits |= SAMPLE_SEMI_SKY;
  if((bits & SAMPLE_BAD) != 0u)
    atomicAdd(badCount, 1u);
  store(p, s, tex.rgb, bits, n, t);
}

void main() {
  while(true) {
    if(gl_LocalInvocationIndex == 0u) {
      probeId  = atomicAdd(header.iterator, 1u);
      badCount = 0u;
    }
    barrier();
    const uint p = probeId;
    if(p >= header.count || p >= uint(probe.length()))
      break;
    const uint bits = probe[p].bits;
    if((bits & TRACED_BIT) != 0u || (bits & UNUSED_BIT) != 0u) {
      if(gl_LocalInvocationIndex == 0u)
        probe[p].bits = bits & ~NEW_BIT;
      barrier();
      continue;
    }
    const vec3 origin = probe[p].pos;
    for(uint k = 0u; k < 4u; ++k)
      traceSample(p, gl_LocalInvocationIndex * 4u + k, origin);
    barrier();
    if(gl_LocalInvocationIndex == 0u) {
      probe[p].bits = TRACED_BIT | NEW_BIT | (badCount > 16u ? BAD_BIT : 0u);
      if(p != 0u)
        atomicAdd(header.tracedCount, 1u);
    }
    barrier();
  }
}
