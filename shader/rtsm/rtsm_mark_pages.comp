#version 450

// Per pixel the sun's Lambert term into the mask, and the pixel's depth into the page its
// shadow-space position falls in. Pixels that cannot be lit by the sun get mask 0 and mark nothing.
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 16, local_size_y = 8) in;

layout(binding = 0, r8) uniform writeonly image2D outputImage;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform sampler2D  gbufDiffuse;
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;
layout(binding = 5, std430) readonly buffer Clusters { Cluster clusters[]; };
layout(binding = 6, std430) readonly buffer VisList { RtsmHeader header; uvec2 pairs[]; } vis;
layout(binding = 7, r32ui) uniform uimage3D pages;

// Pages of the work group keyed by a 7-bit hash: the group's minimum goes to the table once.
shared uint tblKey[128];
shared uint tblDepth[128];

bool hitsPlanet(vec3 ro, vec3 rd) {
  const float b = dot(ro, rd);
  const float c = dot(ro, ro) - RPlanet * RPlanet;
  return b < 0.0 && b * b - c >= 0.0;
}

void main() {
  const uint lane = gl_LocalInvocationIndex;
  tblKey[lane]    = 0xFFFFFFFFu;
  tblDepth[lane]  = 0xFFFFFFFFu;
  barrier();

  const ivec2 size = imageSize(outputImage);
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const bool  in_  = all(lessThan(at, size));
  float mask = 0.0;
  uint  key  = 0xFFFFFFFFu, d16 = 0u;
  ivec3 page = ivec3(0);
  if (in_) {
    const float z    = texelFetch(depth, at, 0).r;
    const vec4  diff = texelFetch(gbufDiffuse, at, 0);
    const vec3  n    = decodeNormal(texelFetch(gbufNormal, at, 0).r);
    const float lambert = dot(scene.sunDir, n);
    const vec3  world   = rayOrigin(scene, at, z, n, vec2(size));
    const bool  lit = z < 1.0 && !isGBufFlat(diff.a) && lambert > 0.0 &&
                      !hitsPlanet(vec3(0, RPlanet + max(0.01 * (world.y + scene.camPos.y), 0.0), 0), scene.sunDir);
    if (lit) {
      mask = lambert;
      const vec4 s = scene.viewVirtualShadowLwc * vec4(world, 1.0);
      const uint m = shadowLevel(s.xy);
      if (m < RTSM_PAGE_MIPS) {
        const ivec2 pg = clamp(shadowPage(s.xy, m), ivec2(0), ivec2(RTSM_PAGE_TBL_SIZE - 1u));
        page = ivec3(pg, m);
        key  = uint(pg.x) | (uint(pg.y) << 5) | (m << 10);
        d16  = floatBitsToUint(s.z) >> 16;
      }
    }
    imageStore(outputImage, at, vec4(mask));
  }

  bool merged = false;
  if (key != 0xFFFFFFFFu) {
    const uint h    = (key ^ (key >> 7)) & 127u;
    const uint prev = atomicCompSwap(tblKey[h], 0xFFFFFFFFu, key);
    if (prev == 0xFFFFFFFFu || prev == key) {
      atomicMin(tblDepth[h], d16);
      merged = true;
    }
  }
  // A page whose slot went to another page goes to the table straight away.
  if (key != 0xFFFFFFFFu && !merged)
    imageAtomicMin(pages, page, d16);
  barrier();
  const uint k = tblKey[lane];
  if (k != 0xFFFFFFFFu)
    imageAtomicMin(pages, ivec3(int(k & 31u), int((k >> 5) & 31u), int(k >> 10)), tblDepth[lane]);
}
