#version 450

#extension GL_GOOGLE_include_directive : enable

#include "common.glsl"
#include "scene.glsl"
#include "virtual_shadow/vsm_common.glsl"

// A compute rasteriser of the sun's pages, in its plainest form: one work group a listed page, each
// invocation a texel of it, every triangle of the vertex list tested against every texel; the
// nearest depth to the sun wins (the larger value, as the page draws' test Greater), kept as the
// float's bits, which order like the floats for depths of 0 and above. Point-light pages are left
// to the page draws. Built beside them; no pass runs it.
layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0, std430) readonly buffer Pages { VsmHeader header; uint pageList[]; };
layout(binding = 1, r32ui) uniform readonly uimage3D pageTbl;
layout(binding = 2, std140) uniform UboScene { SceneDesc scene; };
// Triangle corners in world space relative to the scene's origin, three a triangle.
layout(binding = 3, std430) readonly buffer Vertices { vec4 vertices[]; };
layout(binding = 4, r32ui) uniform uimage2D pageDataU;

float edge(vec2 a, vec2 b, vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

void main() {
  const uint page = gl_WorkGroupID.x;
  if(page >= header.pageCount)
    return;
  const uint p = pageList[page];
  if(vsmPageIsOmni(p))
    return;
  const int   mip  = vsmPageMip(p);
  const ivec2 cell = vsmPageCell(p);
  const ivec2 size = vsmPageSize(p);
  const int   tris = vertices.length() / 3;
  for(int ty = int(gl_LocalInvocationID.y); ty < size.y * VSM_PAGE_SIZE; ty += 8) {
    for(int tx = int(gl_LocalInvocationID.x); tx < size.x * VSM_PAGE_SIZE; tx += 8) {
      const ivec2 inPage = ivec2(tx, ty);
      const ivec2 c      = cell + inPage / VSM_PAGE_SIZE;
      if(any(greaterThanEqual(c, ivec2(VSM_PAGE_TBL_SIZE))))
        continue;
      const uint v = imageLoad(pageTbl, ivec3(c, mip)).r;
      if(!vsmCellHasPage(v))
        continue;
      // The texel's centre in shadow space: the inverse of vsmPageCoord.
      const vec2 pc = vec2(cell) + (vec2(inPage) + 0.5) / float(VSM_PAGE_SIZE);
      const vec2 sp = (pc / float(VSM_PAGE_TBL_SIZE) * 2.0 - 1.0) * float(1 << mip);
      float best = 0.0;
      for(int t = 0; t < tris; ++t) {
        const vec4 a = scene.viewVirtualShadowLwc * vec4(vertices[t * 3 + 0].xyz, 1.0);
        const vec4 b = scene.viewVirtualShadowLwc * vec4(vertices[t * 3 + 1].xyz, 1.0);
        const vec4 d = scene.viewVirtualShadowLwc * vec4(vertices[t * 3 + 2].xyz, 1.0);
        const float area = edge(a.xy, b.xy, d.xy);
        if(area == 0.0)
          continue;
        const float w0 = edge(b.xy, d.xy, sp) / area;
        const float w1 = edge(d.xy, a.xy, sp) / area;
        const float w2 = 1.0 - w0 - w1;
        if(w0 < 0.0 || w1 < 0.0 || w2 < 0.0)
          continue;
        const float z = w0 * a.z + w1 * b.z + w2 * d.z;
        if(z > best && z <= 1.0)
          best = z;
      }
      if(best > 0.0) {
        const ivec2 texel = vsmAtlasOrigin(vsmCellAtlasId(v)) + (inPage % VSM_PAGE_SIZE);
        imageAtomicMax(pageDataU, texel, floatBitsToUint(best));
      }
    }
  }
}
