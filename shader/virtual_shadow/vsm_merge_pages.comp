#version 450

#extension GL_GOOGLE_include_directive : enable

#include "virtual_shadow/vsm_common.glsl"

// Joins sun pages that lie side by side both in the atlas and in the page table into runs, so a
// cluster that covers them is drawn once: the first 1,024 atlas ids as rows of 32, each row read
// in order. A run keeps the height of its pages and is at most 15 pages wide.
layout(local_size_x = 1024) in;

layout(binding = 0, std430) buffer Pages { VsmHeader header; uint pageList[]; };

shared uint runs;

void main() {
  const uint i = gl_LocalInvocationIndex;
  if(i == 0u)
    runs = 0u;
  barrier();

  const uint rows = 1024u / 32u;
  if(i < rows) {
    uint  count    = 0;
    int   runStart = -1;
    int   runW     = 0;
    uint  runPage  = 0;
    for(uint k = i * 32u; k < (i + 1u) * 32u; ++k) {
      const uint  e  = pageList[k];
      const ivec2 sz = vsmPageSize(e);
      if(sz.x == 0 || vsmPageIsOmni(e))
        continue;
      const bool continues = runStart >= 0 && int(k) == runStart + runW && vsmPageMip(e) == vsmPageMip(runPage) &&
                             sz.y == vsmPageSize(runPage).y && vsmPageCell(e).y == vsmPageCell(runPage).y &&
                             vsmPageCell(e).x == vsmPageCell(runPage).x + runW && runW + sz.x <= 15;
      if(continues) {
        runW += sz.x;
        pageList[k] = 0u;
        continue;
      }
      if(runStart >= 0)
        pageList[runStart] = vsmPageSetSize(runPage, ivec2(runW, vsmPageSize(runPage).y));
      runStart = int(k);
      runW     = sz.x;
      runPage  = e;
      ++count;
    }
    if(runStart >= 0)
      pageList[runStart] = vsmPageSetSize(runPage, ivec2(runW, vsmPageSize(runPage).y));
    atomicAdd(runs, count);
  }
  barrier();
  if(i == 0u)
    header.counterM = runs;
}
