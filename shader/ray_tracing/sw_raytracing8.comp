#version 450

// The software sun tracer over the eight-wide compressed hierarchy of the world mesh (five 16-byte
// words a node: origin, exponents and inner mask, child and triangle bases, then per child its
// meta byte and quantised box). Compiled with the two-wide tracer; no pass runs it.
#include "common.glsl"
#include "scene.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(push_constant, std140) uniform Push { vec3 originLwc; } push;

layout(binding = 0, rgba8) uniform writeonly image2D outputImage;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform sampler2D  gbufDiffuse;
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;
layout(binding = 5, std430) readonly buffer Bvh { uvec4 bvhNodes[]; };

const uint STACK_SIZE = 64u;

uint byteOf(uint at, uint offset) {
  const uvec4 w = bvhNodes[at + offset / 16u];
  const uint  i = (offset % 16u) / 4u;
  return (w[i] >> (8u * (offset % 4u))) & 0xFFu;
}

bool hitsBox(vec3 ro, vec3 invDir, vec3 bmin, vec3 bmax) {
  const vec3 t0  = (bmin - ro) * invDir;
  const vec3 t1  = (bmax - ro) * invDir;
  const vec3 lo  = min(t0, t1);
  const vec3 hi  = max(t0, t1);
  const float tn = max(max(lo.x, lo.y), max(lo.z, 0.0));
  const float tf = min(min(hi.x, hi.y), hi.z);
  return tn <= tf;
}

bool rayTriangle(vec3 ro, vec3 rd, vec3 a, vec3 b, vec3 c, out vec3 bary) {
  const vec3  e1  = b - a;
  const vec3  e2  = c - a;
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
  if(dot(e2, q) * inv <= 0.0)
    return false;
  bary = vec3(u, v, 1.0 - u - v);
  return true;
}

bool trace(vec3 ro, vec3 rd, out vec3 bary) {
  const uint count  = uint(bvhNodes.length());
  const vec3 invDir = 1.0 / rd;
  uint stack[STACK_SIZE];
  uint sp = 1u;
  stack[0] = 0u;
  while(sp > 0u) {
    --sp;
    const uint at = stack[sp];
    if(at + 5u > count)
      continue;
    const uvec4 w0     = bvhNodes[at];
    const vec3  origin = uintBitsToFloat(w0.xyz);
    const uint  ex = w0.w & 0xFFu, ey = (w0.w >> 8) & 0xFFu, ez = (w0.w >> 16) & 0xFFu;
    const uint  imask  = w0.w >> 24;
    const uvec4 w1     = bvhNodes[at + 1u];
    const uint  pNodes = w1.x, pPrims = w1.y;
    const vec3  step   = vec3(uintBitsToFloat(ex << 23), uintBitsToFloat(ey << 23), uintBitsToFloat(ez << 23));
    for(uint i = 0u; i < 8u; ++i) {
      const uint meta = byteOf(at, 24u + i);
      if(meta == 0u)
        continue;
      const vec3 lo = origin + vec3(byteOf(at, 32u + i), byteOf(at, 48u + i), byteOf(at, 64u + i)) * step;
      const vec3 hi = origin + vec3(byteOf(at, 40u + i), byteOf(at, 56u + i), byteOf(at, 72u + i)) * step;
      if(!hitsBox(ro, invDir, lo, hi))
        continue;
      const uint low = meta & 0x1Fu;
      if((imask & (1u << i)) != 0u) {
        const uint slot  = low - 24u;
        const uint child = bitCount(imask & ((1u << slot) - 1u));
        if(sp < STACK_SIZE) {
          stack[sp] = pNodes + 5u * child;
          ++sp;
        }
        continue;
      }
      const uint r = pPrims + low;
      if(r + 3u > count)
        continue;
      const vec3 a = uintBitsToFloat(bvhNodes[r].xyz);
      const vec3 b = uintBitsToFloat(bvhNodes[r + 1u].xyz);
      const vec3 c = uintBitsToFloat(bvhNodes[r + 2u].xyz);
      if(rayTriangle(ro, rd, a, b, c, bary))
        return true;
    }
  }
  return false;
}

void main() {
  const ivec2 size = imageSize(outputImage);
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  if(any(greaterThanEqual(at, size)))
    return;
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
  imageStore(outputImage, at, trace(world, scene.sunDir, bary) ? vec4(bary, 1.0) : vec4(0));
}
