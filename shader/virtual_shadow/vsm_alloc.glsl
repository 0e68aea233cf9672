#ifndef VSM_ALLOC_GLSL
#define VSM_ALLOC_GLSL

#include "virtual_shadow/vsm_common.glsl"

// Places the listed pages in the atlas: the first VSM_ALLOC_LIMIT of them, in five passes by size
// (largest first), each pass in list order, row by row. A listed page that gets no place loses
// its cells, so that it reads as lit.
layout(local_size_x = 1024) in;

layout(binding = 0, std430) buffer Pages { VsmHeader header; uint pageList[]; };
layout(binding = 1, r32ui) uniform uimage3D pageTbl;
layout(binding = 2, std430) buffer Omni { uint pageTblOmni[]; };
layout(binding = 3, std430) buffer ListTmp { uint count; uint entries[]; } tmp;

shared uint listed[VSM_MAX_PAGES];
shared int  placed[VSM_ALLOC_LIMIT];
shared int  fill[VSM_PAGE_PER_ROW];
shared uint highest;

#if defined(ALLOC_IN_LIST_ORDER)
// One pass over the list, every size at once, first fit.
const int   passCount = 1;
const ivec2 passes[1] = ivec2[](ivec2(0));
bool inPass(uint e, int p) { return vsmPageSize(e).x > 0; }
#else
const int   passCount = 5;
const ivec2 passes[5] = ivec2[](ivec2(4, 4), ivec2(1, 4), ivec2(2, 2), ivec2(1, 2), ivec2(1, 1));
bool inPass(uint e, int p) { return vsmPageSize(e) == passes[p]; }
#endif

// The first row that is a multiple of the height and has room for the width; -1 when none.
// Fill marks only grow, so within a pass the search starts at the row of the previous page.
int findRow(ivec2 sz, int from) {
  for(int r = (from / sz.y) * sz.y; r + sz.y <= VSM_PAGE_PER_ROW; r += sz.y) {
    int col = 0;
    for(int j = 0; j < sz.y; ++j)
      col = max(col, fill[r + j]);
    if(col + sz.x <= VSM_PAGE_PER_ROW)
      return r * VSM_PAGE_PER_ROW + col;
  }
  return -1;
}

void main() {
  const uint i     = gl_LocalInvocationIndex;
  const uint count = min(header.pageCount, uint(VSM_MAX_PAGES));
  for(uint k = i; k < uint(VSM_MAX_PAGES); k += 1024u) {
    const uint e = k < count ? pageList[k] : 0u;
    listed[k]    = e;
    tmp.entries[k] = e;
    pageList[k]  = 0u;
  }
  if(i < uint(VSM_PAGE_PER_ROW))
    fill[i] = 0;
  if(i == 0u) {
    highest   = 0u;
    tmp.count = count;
  }
  barrier();

  const uint toPlace = min(count, uint(VSM_ALLOC_LIMIT));
  if(i == 0u) {
    for(uint k = 0; k < uint(VSM_ALLOC_LIMIT); ++k)
      placed[k] = -1;
    for(int p = 0; p < passCount; ++p) {
      int from = 0;
      for(uint k = 0; k < toPlace; ++k) {
        if(!inPass(listed[k], p))
          continue;
        const ivec2 sz = vsmPageSize(listed[k]);
#if defined(ALLOC_IN_LIST_ORDER)
        from = 0;
#endif
        const int at = findRow(sz, from);
        if(at < 0) {
#if !defined(ALLOC_IN_LIST_ORDER)
          from = VSM_PAGE_PER_ROW;
#endif
          continue;
        }
        from = at / VSM_PAGE_PER_ROW;
        placed[k]   = at;
        const int r = at / VSM_PAGE_PER_ROW, c = at % VSM_PAGE_PER_ROW;
        for(int j = 0; j < sz.y; ++j)
          fill[r + j] = c + sz.x;
        highest = max(highest, uint((r + sz.y - 1) * VSM_PAGE_PER_ROW + c + sz.x - 1) + 1u);
      }
    }
  }
  barrier();

  for(uint k = i; k < count; k += 1024u) {
    const uint  e  = listed[k];
    const ivec2 sz = vsmPageSize(e);
    const int   at = k < uint(VSM_ALLOC_LIMIT) ? placed[k] : -1;
    if(vsmPageIsOmni(e)) {
      const uint face = vsmPageLightFace(e);
      if(face < uint(pageTblOmni.length()))
        pageTblOmni[face] = at < 0 ? 0u : (uint(at) << 16) | uint(sz.x);
    }
    const ivec2 cell = vsmPageCell(e);
    const int   mip  = vsmPageMip(e);
    for(int y = 0; y < sz.y; ++y)
      for(int x = 0; x < sz.x; ++x) {
        if(at >= 0)
          pageList[at + y * VSM_PAGE_PER_ROW + x] = (x == 0 && y == 0) ? e : vsmPageSetSize(e, ivec2(0));
        if(vsmPageIsOmni(e))
          continue;
        const ivec3 c = ivec3(cell + ivec2(x, y), mip);
        if(c.x >= VSM_PAGE_TBL_SIZE || c.y >= VSM_PAGE_TBL_SIZE)
          continue;
        const uint prime = imageLoad(pageTbl, c).r & 1u;
        const uint id    = uint(at + y * VSM_PAGE_PER_ROW + x);
        imageStore(pageTbl, c, uvec4(at < 0 ? 0u : ((id << 16) | prime)));
      }
  }
  if(i == 0u)
    header.pageCount = highest;
}

#endif
