#version 450

#extension GL_GOOGLE_include_directive : enable

#include "virtual_shadow/vsm_common.glsl"

// Groups the marked cells of one level into pages of 4 x 4, 2 x 2 and 1 x 1 cells: fewer, larger
// pages where the marks are dense. The marked area is cut into stripes of 4 rows from its topmost
// row, each stripe measured from its leftmost mark, so candidates line up with the marks rather
// than with the table.
layout(local_size_x = 32, local_size_y = 32) in;

layout(binding = 0, std430) buffer Pages { VsmHeader header; uint pageList[]; };
layout(binding = 1, r32ui) uniform uimage3D pageTbl;

shared uint  marks[VSM_PAGE_TBL_SIZE][VSM_PAGE_TBL_SIZE];
shared uint  result[VSM_PAGE_TBL_SIZE][VSM_PAGE_TBL_SIZE];
shared int   stripeLeft[VSM_PAGE_TBL_SIZE / 4 + 1];
shared ivec4 bbox;
shared uint  pages;

bool marked(int x, int y) {
  if(x < 0 || y < 0 || x >= VSM_PAGE_TBL_SIZE || y >= VSM_PAGE_TBL_SIZE)
    return false;
  return marks[y][x] != 0u;
}

// Marks of the 2 x 2 candidate at (x, y): count, and whether each of its rows holds one.
uvec3 candidate(int x, int y) {
  const uint lo = uint(marked(x, y)) + uint(marked(x + 1, y));
  const uint hi = uint(marked(x, y + 1)) + uint(marked(x + 1, y + 1));
  return uvec3(lo + hi, lo, hi);
}

void writeCell(int x, int y, uint v) {
  if(x < VSM_PAGE_TBL_SIZE && y < VSM_PAGE_TBL_SIZE)
    result[y][x] = v;
}

void putPage(int x, int y, int w, int h) {
  for(int j = 0; j < h; ++j)
    for(int i = 0; i < w; ++i)
      writeCell(x + i, y + j, (i == 0 && j == 0) ? packVsmCell(marked(x, y), ivec2(w, h)) : (marked(x + i, y + j) ? 1u : 0u));
  atomicAdd(pages, 1u);
}

void main() {
  const int  mip = int(gl_WorkGroupID.z);
  const ivec2 at = ivec2(gl_LocalInvocationID.xy);
  if(gl_LocalInvocationIndex == 0u) {
    bbox  = ivec4(255, 255, 0, 0);
    pages = 0;
  }
  if(gl_LocalInvocationIndex < uint(VSM_PAGE_TBL_SIZE / 4 + 1))
    stripeLeft[gl_LocalInvocationIndex] = 255;
  barrier();

  const uint v     = imageLoad(pageTbl, ivec3(at, mip)).r;
  marks[at.y][at.x]  = v;
  result[at.y][at.x] = 0u;
  if(v != 0u) {
    atomicMin(bbox.x, at.x);
    atomicMin(bbox.y, at.y);
    atomicMax(bbox.z, at.x + 1);
    atomicMax(bbox.w, at.y + 1);
  }
  barrier();

  if(bbox.z == 0) {
    // Nothing marked: the cleared box and count stay.
    imageStore(pageTbl, ivec3(at, mip), uvec4(0));
    return;
  }
  if(v != 0u)
    atomicMin(stripeLeft[(at.y - bbox.y) / 4], at.x);
  barrier();

  // One invocation per 4 x 4 group of the stripes: x along the stripe, y the stripe.
  const int stripe = at.y;
  const int gx     = at.x;
  if(stripe <= (bbox.w - 1 - bbox.y) / 4 && stripeLeft[stripe] != 255) {
    const int x0 = stripeLeft[stripe] + gx * 4;
    const int y0 = bbox.y + stripe * 4;
    if(x0 < VSM_PAGE_TBL_SIZE) {
      const uvec3 c00 = candidate(x0, y0), c10 = candidate(x0 + 2, y0);
      const uvec3 c01 = candidate(x0, y0 + 2), c11 = candidate(x0 + 2, y0 + 2);
      const uint total = c00.x + c10.x + c01.x + c11.x;
      if(total >= 5u && c00.x + c10.x > 0u && c01.x + c11.x > 0u) {
        putPage(x0, y0, 4, 4);
      } else {
        const uvec3 cs[4] = uvec3[](c00, c10, c01, c11);
        for(int k = 0; k < 4; ++k) {
          const int cx = x0 + (k & 1) * 2, cy = y0 + (k >> 1) * 2;
          const uvec3 c = cs[k];
          if(c.x >= 2u && c.y > 0u && c.z > 0u) {
            putPage(cx, cy, 2, 2);
            continue;
          }
          for(int j = 0; j < 2; ++j)
            for(int i = 0; i < 2; ++i)
              if(marked(cx + i, cy + j))
                putPage(cx + i, cy + j, 1, 1);
        }
      }
    }
  }
  barrier();

  imageStore(pageTbl, ivec3(at, mip), uvec4(result[at.y][at.x]));
  if(gl_LocalInvocationIndex == 0u) {
    header.pageBbox[mip]   = bbox;
    header.pagePerMip[mip] = pages;
  }
}
