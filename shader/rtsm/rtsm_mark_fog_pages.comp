#version 450

// Marks the sun pages that the epipolar fog samples: each sample along a line marks, with the
// nearer of the line's two depths, the page of its shadow-space position.
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 128) in;

// One epipole record per slice: where its line starts and runs in shadow space, the range of the
// samples along it and the depths at its two ends.
struct Epipole {
  vec2  rayOrig;
  vec2  rayDir;
  float tMin;
  float tMax;
  float dBegin;
  float dEnd;
};

layout(binding = 0) uniform sampler2D epTrace;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2, std430) readonly buffer Epipoles { Epipole epipoles[]; };
layout(binding = 3, r32ui) uniform uimage3D pages;

shared uint lastPage[128];

void main() {
  // The trace image holds the samples (x) of every slice (y).
  const ivec2 size = textureSize(epTrace, 0);
  const uvec2 at   = gl_GlobalInvocationID.xy;
  const uint  lane = gl_LocalInvocationIndex;
  uint key = 0xFFFFFFFFu, depth = 0u;
  ivec3 page = ivec3(0);
  if (all(lessThan(at, uvec2(size))) && at.y < uint(epipoles.length())) {
    const Epipole e = epipoles[at.y];
    const float   t = mix(e.tMin, e.tMax, (float(at.x) + 0.5) / float(size.x));
    const vec2    p = e.rayOrig + e.rayDir * t;
    const uint    m = min(8u, levelOf(uint(16.0 * max(abs(p.x), abs(p.y)))));
    const ivec2   pg = shadowPage(p, m);
    if (all(greaterThanEqual(pg, ivec2(0))) && all(lessThan(pg, ivec2(RTSM_PAGE_TBL_SIZE)))) {
      page  = ivec3(pg, m);
      key   = uint(pg.x) | (uint(pg.y) << 8) | (m << 16);
      depth = floatBitsToUint(min(e.dBegin, e.dEnd)) >> 16;
    }
  }
  lastPage[lane] = key;
  barrier();
  // Equal pages of neighbouring samples are written once.
  if (key != 0xFFFFFFFFu && (lane == 0u || lastPage[lane - 1u] != key))
    imageAtomicMin(pages, page, depth);
}
