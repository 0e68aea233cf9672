#version 450

#extension GL_GOOGLE_include_directive : enable

#include "scene.glsl"
#include "virtual_shadow/vsm_common.glsl"

// The fog's samples along the epipolar slices, in virtual-shadow space. With PAGES they mark the
// pages they fall in; otherwise each stores the shadow depth at its point, 0 where nothing
// shadows it (no page, outside the level, or an occluder behind the sample).
layout(local_size_x = 128) in;

struct Epipole {
  vec2  rayOrig;
  vec2  rayDir;
  float tMin;
  float tMax;
  float dBegin;
  float dEnd;
};

#if defined(PAGES)
layout(binding = 0, r16) uniform readonly image2D epTrace;
#else
layout(binding = 0, r16) uniform writeonly image2D epTrace;
#endif
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2, std430) readonly buffer Epipoles { Epipole epipoles[]; };
#if defined(PAGES)
layout(binding = 3, r32ui) uniform uimage3D pageTbl;
layout(binding = 4, r32ui) uniform uimage3D pageHiZ;
#include "virtual_shadow/vsm_mark.glsl"
#else
layout(binding = 3, r32ui) uniform readonly uimage3D pageTbl;
layout(binding = 4) uniform sampler2D pageData;
#endif

void sampleAt(ivec2 at, ivec2 size) {
  if(any(greaterThanEqual(at, size)) || at.y >= epipoles.length())
    return;
  const Epipole e = epipoles[at.y];
  const float t   = e.tMin + (float(at.x) + 0.5) / float(size.x) * (e.tMax - e.tMin);
  const vec2  p   = e.rayOrig + t * e.rayDir;
  const float z   = min(e.dBegin, e.dEnd);
  const int   mip = vsmFogLevelOf(p);
  const vec2  q   = p / float(1 << mip);
#if defined(PAGES)
  if(any(greaterThan(abs(q), vec2(1))) || !(z >= 0.0 && z < 1.0))
    return;
  const ivec2 cell = clamp(ivec2(vsmPageCoord(p, mip)), ivec2(0), ivec2(VSM_PAGE_TBL_SIZE - 1));
  vsmMark(cell, mip, z);
#else
  float stored = 0.0;
  if(all(lessThanEqual(abs(q), vec2(1)))) {
    const vec2  pc   = vsmPageCoord(p, mip);
    const ivec2 cell = clamp(ivec2(pc), ivec2(0), ivec2(VSM_PAGE_TBL_SIZE - 1));
    const uint  v    = imageLoad(pageTbl, ivec3(cell, mip)).r;
    if(vsmCellHasPage(v)) {
      const ivec2 texel = vsmAtlasOrigin(vsmCellAtlasId(v)) + ivec2(fract(pc) * float(VSM_PAGE_SIZE));
      const float d     = texelFetch(pageData, texel, 0).r;
      stored            = d < z ? 0.0 : d;
    }
  }
  imageStore(epTrace, at, vec4(stored));
#endif
}

void main() {
  const ivec2 size = imageSize(epTrace);
#if defined(PAGES)
  vsmBeginMarks();
#endif
  sampleAt(ivec2(gl_GlobalInvocationID.xy), size);
#if defined(PAGES)
  vsmEndMarks();
#endif
}
