#version 450

#extension GL_GOOGLE_include_directive : enable

#include "software_rendering/swr_common.glsl"
#define packHiZ packHiZShared
#include "common.glsl"
#undef packHiZ

// Point-light shading of the G-buffer with shadows traced against the object clusters, one
// invocation per pixel. Only the last light of the scene's list takes part.
layout(local_size_x = 32, local_size_y = 32) in;

struct LightSource {
  vec3  pos;
  float range;
  vec3  color;
  float pading;
};

layout(binding = 9, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 10, std430) readonly buffer Heap { uint heap[]; };

const uint MaxListed = 1024u;

shared uint  tileNearBits, tileFarBits, tMaxBits;
shared uint  numLights, numClusters;
shared uint  lightList[MaxListed];
shared uint  clusterList[MaxListed];
shared uvec2 counts;
shared vec3  vert[MeshletVerts];
// Per triangle the three rows of its Baldwin-Weber transform.
shared vec4  tri[MeshletPrims][3];

mat4 instanceMatrix(uint id) {
  return INSTANCE_MATRIX(heap, id);
}

mat4 boneMatrix(uint i) {
  const uint b = i * 16u;
  mat4 m;
  for (uint c = 0u; c < 4u; ++c)
    m[c] = vec4(uintBitsToFloat(heap[b + c * 4u + 0u]), uintBitsToFloat(heap[b + c * 4u + 1u]),
                uintBitsToFloat(heap[b + c * 4u + 2u]), uintBitsToFloat(heap[b + c * 4u + 3u]));
  return m;
}

// A skinned vertex of an instance; without animation data the vertex collapses to the origin.
vec3 skinnedPosition(uint bucketId, uint instanceId, uint meshlet, uint local) {
  const uint animPtr = heap[instanceId * 16u + 13u];
  if (animPtr == 0u)
    return vec3(0);
  const uint w       = (meshlet * MeshletVerts + local) * 23u;
  const uint boneIds = floatBitsToUint(vboFloat(bucketId, w + 18u));
  vec3 pos = vec3(0);
  for (uint k = 0u; k < 4u; ++k) {
    const vec3  p    = vboVec3(bucketId, w + 6u + k * 3u);
    const uint  bone = (boneIds >> (k * 8u)) & 0xFFu;
    const float wt   = vboFloat(bucketId, w + 19u + k);
    pos += (boneMatrix(animPtr + bone) * vec4(p, 1.0)).xyz * wt;
  }
  const vec3 n = (instanceMatrix(instanceId) * vec4(vboVec3(bucketId, w), 0.0)).xyz;
  return pos + n * uintBitsToFloat(heap[instanceId * 16u + 12u]);
}

// The rows that map a point into the triangle's barycentric frame along its dominant normal axis.
void baldwinWeber(vec3 a, vec3 b, vec3 c, out vec4 r0, out vec4 r1, out vec4 r2) {
  const vec3 e1 = b - a, e2 = c - a, n = cross(e1, e2);
  const vec3 an = abs(n);
  r0 = r1 = r2 = vec4(0);
  if (an.x >= an.y && an.x >= an.z && an.x != 0.0) {
    r0 = vec4(0.0, e2.z, -e2.y, cross(c, a).x) / n.x;
    r1 = vec4(0.0, -e1.z, e1.y, -cross(b, a).x) / n.x;
    r2 = vec4(1.0, n.y / n.x, n.z / n.x, -dot(n, a) / n.x);
  } else if (an.y >= an.z && an.y != 0.0) {
    r0 = vec4(-e2.z, 0.0, e2.x, cross(c, a).y) / n.y;
    r1 = vec4(e1.z, 0.0, -e1.x, -cross(b, a).y) / n.y;
    r2 = vec4(n.x / n.y, 1.0, n.z / n.y, -dot(n, a) / n.y);
  } else if (an.z != 0.0) {
    r0 = vec4(e2.y, -e2.x, 0.0, cross(c, a).z) / n.z;
    r1 = vec4(-e1.y, e1.x, 0.0, -cross(b, a).z) / n.z;
    r2 = vec4(n.x / n.z, n.y / n.z, 1.0, -dot(n, a) / n.z);
  }
}

// Distance along the ray to the triangle, or -1.
float rayTriangle(vec3 o, vec3 d, vec4 r0, vec4 r1, vec4 r2) {
  const float den = dot(r2.xyz, d);
  if (den == 0.0)
    return -1.0;
  const float t = -(dot(r2.xyz, o) + r2.w) / den;
  const vec3  h = o + d * t;
  const float u = dot(r0.xyz, h) + r0.w;
  const float v = dot(r1.xyz, h) + r1.w;
  if (u < 0.0 || v < 0.0 || u + v > 1.0)
    return -1.0;
  return t;
}

// The distance at which a ray enters a sphere: 0 from inside, -1 when it misses.
float raySphereEntry(vec3 o, vec3 d, vec4 s) {
  const vec3  oc = o - s.xyz;
  const float c  = dot(oc, oc) - s.w * s.w;
  if (c <= 0.0)
    return 0.0;
  const float b = dot(oc, d);
  const float h = b * b - c;
  if (h < 0.0 || b > 0.0)
    return -1.0;
  return -b - sqrt(h);
}

void main() {
  const uint  i     = gl_LocalInvocationIndex;
  const ivec2 isize = imageSize(outputImage);
  const ivec2 at    = ivec2(gl_GlobalInvocationID.xy);
  const bool  valid = all(lessThan(at, isize));

  if (i == 0u) {
    tileNearBits = floatBitsToUint(1.0);
    tileFarBits  = 0u;
    numLights    = 0u;
  }
  barrier();

  const float z      = valid ? texelFetch(depth, at, 0).r : 1.0;
  const vec3  normal = valid ? decodeNormal(texelFetch(gbufNormal, at, 0).r) : vec3(0);
  const vec2  ndc    = (vec2(at) + 0.5) / vec2(isize) * 2.0 - 1.0;
  const vec4  wp     = scene.viewProjectInv * vec4(ndc, z, 1.0);
  const vec3  pos    = wp.xyz / wp.w;
  atomicMin(tileNearBits, floatBitsToUint(z));
  atomicMax(tileFarBits, floatBitsToUint(z));
  barrier();

  // Light culling for the tile.
  if (i == 0u && lights.length() > 0) {
    const uint  id    = uint(lights.length()) - 1u;
    const vec3  c     = (scene.view * vec4(lights[id].pos, 1.0)).xyz;
    const float R     = lights[id].range;
    const float dNear = projectedDepth(max(c.z - R, push.znear));
    const float dFar  = projectedDepth(max(c.z + R, push.znear));
    const float tNear = uintBitsToFloat(tileNearBits), tFar = uintBitsToFloat(tileFarBits);
    bool listed = !(dNear > tFar || dFar < tNear);
    if (listed && c.z - R >= push.znear) {
      const vec4  r  = sphereRect(c, R);
      const ivec2 lo = ivec2(round(r.xy * vec2(isize)));
      const ivec2 hi = ivec2(round(r.zw * vec2(isize)));
      const ivec2 t0 = ivec2(gl_WorkGroupID.xy * 32u), t1 = t0 + 31;
      listed = lo.x <= t1.x && hi.x >= t0.x && lo.y <= t1.y && hi.y >= t0.y;
    }
    if (listed && numLights < MaxListed)
      lightList[numLights++] = id;
  }
  barrier();

  vec3 sum = vec3(0);
  for (uint li = 0u; li < numLights; ++li) {
    const LightSource light = lights[lightList[li]];
    if (i == 0u) {
      tMaxBits    = 0u;
      numClusters = 0u;
    }
    barrier();
    const vec3  l       = pos - light.pos;
    const float dist    = length(l);
    const bool  inRange = valid && z < 1.0 && dist <= light.range;
    if (inRange)
      atomicMax(tMaxBits, floatBitsToUint(dist));
    barrier();
    const float tMax = uintBitsToFloat(tMaxBits);
    if (tMax <= 0.0)
      continue;

    for (uint base = 0u; base < push.meshletCount; base += 1024u) {
      const uint id = base + i;
      if (id < push.meshletCount) {
        const Cluster cl = clusters[id];
        if (cl.instanceId != NO_INSTANCE && cl.sphere.w > 0.0 && distance(cl.sphere.xyz, light.pos) <= tMax + cl.sphere.w) {
          const uint n = atomicAdd(numClusters, 1u);
          if (n < MaxListed)
            clusterList[n] = id;
        }
      }
    }
    barrier();

    const float f   = dot(l, l) / (light.range * light.range);
    float       att = 0.0;
    if (inRange && f <= 1.0) {
      const float q = max(1.0 - f * f, 0.0);
      att           = max(0.0, -dot(normalize(l), normal)) / max(f, 0.05) * q * q;
    }

    const vec3 rayDir    = dist > 0.0 ? l / dist : vec3(0, 0, 1);
    bool       shadowed  = att <= 0.0;
    const uint gathered  = min(numClusters, MaxListed);
    for (uint ci = 0u; ci < gathered; ++ci) {
      const Cluster cl    = clusters[clusterList[ci]];
      const float   entry = raySphereEntry(light.pos, rayDir, cl.sphere);
      const bool    skip  = shadowed || entry < 0.0 || entry > dist;
      const uint    bucketId = cl.bucketId_commandId >> 16;
      for (uint m = 0u; m < cl.meshletCount; ++m) {
        const uint meshlet = cl.firstMeshlet + m;
        if (i == 0u)
          counts = meshletCounts(bucketId, meshlet);
        barrier();
        const uint primCount = counts.x, vertCount = counts.y;
        if (i < vertCount)
          vert[i] = skinnedPosition(bucketId, cl.instanceId, meshlet, i);
        barrier();
        if (i < primCount) {
          const uvec3 t = meshletTriangle(bucketId, meshlet, i, vertCount);
          baldwinWeber(vert[t.x], vert[t.y], vert[t.z], tri[i][0], tri[i][1], tri[i][2]);
        }
        barrier();
        if (!skip && !shadowed) {
          for (uint p = 0u; p < primCount; ++p) {
            const float t = rayTriangle(light.pos, rayDir, tri[p][0], tri[p][1], tri[p][2]);
            if (t > 0.0 && t + 1.0 < dist) {
              shadowed = true;
              break;
            }
          }
        }
        barrier();
      }
    }
    if (!shadowed)
      sum += light.color * att;
  }

  if (valid)
    imageStore(outputImage, at, uvec4(packColor(sum)));
}
