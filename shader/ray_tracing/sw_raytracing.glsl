#ifndef SW_RAYTRACING_GLSL
#define SW_RAYTRACING_GLSL

// Sun shadows traced in software over the world mesh's two-wide hierarchy, a diagnostic view: a
// shadowed pixel gets the barycentrics of the triangle that blocks it, a lit one 0. With ANY_HIT
// the first hit ends the walk (any hit is a shadow); without it the nearest-first walk goes on.
#include "common.glsl"
#include "scene.glsl"

layout(push_constant, std140) uniform Push { vec3 originLwc; } push;

layout(binding = 0, rgba8) uniform writeonly image2D outputImage;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform sampler2D  gbufDiffuse;
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;
// Four vec4 a node: lmin, lmax, rmin, rmax; the w of the first three hold the left child, the
// right child and the normal cone of a box node.
layout(binding = 5, std430) readonly buffer Bvh { vec4 bvhNodes[]; };

const uint NODE_NULL = 0x0u;
const uint NODE_BOX  = 0x1u;
const uint NODE_TRI1 = 0x2u;
const uint NODE_TRI2 = 0x3u;
const uint STACK_SIZE = 64u;

uint nodeCount;

// The near distance of the ray's entry into the box, or a negative value when it misses.
float rayBox(vec3 ro, vec3 invDir, vec3 bmin, vec3 bmax) {
  const vec3 t0   = (bmin - ro) * invDir;
  const vec3 t1   = (bmax - ro) * invDir;
  const vec3 lo   = min(t0, t1);
  const vec3 hi   = max(t0, t1);
  const float tn  = max(max(lo.x, lo.y), max(lo.z, 0.0));
  const float tf  = min(min(hi.x, hi.y), hi.z);
  return tn <= tf ? tn : -1.0;
}

// One-sided: a triangle whose determinant is not negative is seen from behind and let through.
bool rayTriangle(vec3 ro, vec3 rd, vec3 a, vec3 e1, vec3 e2, float tMax, out vec3 bary, out float tHit) {
  const vec3  p   = cross(rd, e2);
  const float det = dot(e1, p);
  if(det >= 0.0)
    return false;
  const float inv = 1.0 / det;
  const vec3  s   = ro - a;
  const float u   = dot(s, p) * inv;
  if(u < 0.0 || u > 1.0)
    return false;
  const vec3  q = cross(s, e1);
  const float v = dot(rd, q) * inv;
  if(v < 0.0 || u + v > 1.0)
    return false;
  const float t = dot(e2, q) * inv;
  if(t <= 0.0 || t >= tMax)
    return false;
  bary = vec3(u, v, 1.0 - u - v);
  tHit = t;
  return true;
}

bool coneExcludes(uint cone, vec3 rd) {
  if(cone == 0u)
    return false;
  const vec4 c = unpackUnorm4x8(cone) * 2.0 - 1.0;
  return dot(rd, c.xyz) < c.w;
}

bool trace(vec3 ro, vec3 rd, out vec3 bary) {
  const vec3 invDir = 1.0 / rd;
  bool  found = false;
  float bestT = 3.402823e38;
  bary = vec3(0);
  uint stack[STACK_SIZE];
  uint sp = 0u;
  // The hierarchy of a one-triangle world is its leaf alone.
  uint ref = (NODE_BOX << 28);
  if(nodeCount == 1u)
    ref = (bvhNodes[3].xyz == vec3(0) ? NODE_TRI1 : NODE_TRI2) << 28;

  while(true) {
    const uint kind  = ref >> 28;
    const uint index = ref & 0x0FFFFFFFu;
    if(kind != NODE_NULL && index < nodeCount) {
      const vec4 n0 = bvhNodes[index * 4u + 0u];
      const vec4 n1 = bvhNodes[index * 4u + 1u];
      const vec4 n2 = bvhNodes[index * 4u + 2u];
      const vec4 n3 = bvhNodes[index * 4u + 3u];
      if(kind == NODE_BOX) {
        if(!coneExcludes(floatBitsToUint(n2.w), rd)) {
          const float tl = rayBox(ro, invDir, n0.xyz, n1.xyz);
          const float tr = rayBox(ro, invDir, n2.xyz, n3.xyz);
          const uint  l  = floatBitsToUint(n0.w);
          const uint  r  = floatBitsToUint(n1.w);
          // Nearer first: the farther child waits on the stack.
          if(tl >= 0.0 && tr >= 0.0) {
            const bool leftFirst = tl <= tr;
            if(sp < STACK_SIZE) {
              stack[sp] = leftFirst ? r : l;
              ++sp;
            }
            ref = leftFirst ? l : r;
            continue;
          }
          if(tl >= 0.0) {
            ref = l;
            continue;
          }
          if(tr >= 0.0) {
            ref = r;
            continue;
          }
        }
      } else {
        vec3  b;
        float t;
        if(rayTriangle(ro, rd, n0.xyz, n1.xyz, n2.xyz, bestT, b, t)) {
          bary  = b;
          bestT = t;
          found = true;
        }
        if(kind == NODE_TRI2 && rayTriangle(ro, rd, n0.xyz, n2.xyz, n3.xyz, bestT, b, t)) {
          bary  = b;
          bestT = t;
          found = true;
        }
        if(found) {
#ifdef ANY_HIT
          // Any hit is a shadow: the first one ends the walk.
          return true;
#endif
        }
      }
    }
    if(sp == 0u)
      break;
    --sp;
    ref = stack[sp];
  }
  return found;
}

// The pixel of this invocation: each file says how its work groups cover the screen.
ivec2 pixelOf();

void main() {
  const ivec2 size = imageSize(outputImage);
  const ivec2 at   = pixelOf();
  if(any(greaterThanEqual(at, size)))
    return;
  nodeCount = uint(bvhNodes.length()) / 4u;

  const float z = texelFetch(depth, at, 0).r;
  const vec3  n = decodeNormal(texelFetch(gbufNormal, at, 0).r);
  if(z >= 1.0 || dot(n, scene.sunDir) <= 0.0) {
    imageStore(outputImage, at, vec4(0));
    return;
  }

  const vec2 ndc = (vec2(at) + 0.5) * scene.screenResInv * 2.0 - 1.0;
  vec4 pos4 = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
  pos4.xyz += n * 0.0015;
  const vec3 world = pos4.xyz / pos4.w + push.originLwc;

  vec3 bary = vec3(0);
  if(trace(world, scene.sunDir, bary))
    imageStore(outputImage, at, vec4(bary, 1.0));
  else
    imageStore(outputImage, at, vec4(0));
}

#endif
