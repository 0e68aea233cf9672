#ifndef VSM_COMMON_GLSL
#define VSM_COMMON_GLSL

// The shared layout of the virtual shadow maps: a clipmap of 16 page tables of 32 x 32 pages of
// 128 x 128 texels, packed each frame into one 8192 x 8192 atlas of 64 x 64 pages.

const int VSM_PAGE_SIZE     = 128;
const int VSM_PAGE_TBL_SIZE = 32;
const int VSM_PAGE_MIPS     = 16;
const int VSM_FOG_MIP       = 5;
const int VSM_PAGE_PER_ROW  = 64;
const int VSM_MAX_PAGES     = 4096;
const int VSM_CLIPMAP_SIZE  = VSM_PAGE_SIZE * VSM_PAGE_TBL_SIZE;

// How many listed pages get atlas space, and how many meshlet tasks a frame collects. Tests lower
// them to reach the overflow paths with small scenes.
#ifndef VSM_ALLOC_LIMIT
#define VSM_ALLOC_LIMIT 1024
#endif
#ifndef VSM_MAX_TASKS
#define VSM_MAX_TASKS 1000000
#endif

// The header of the page list; the entries follow it (std430 puts them at word 88).
struct VsmHeader {
  uint  pageCount;
  uint  meshletCount;
  uint  counterM;
  uint  counterV;
  uint  pagePerMip[VSM_PAGE_MIPS];
  ivec4 pageBbox[VSM_PAGE_MIPS];
  uint  pageOmniCount;
};

// A page-list entry. Sun page: cell x << 1 | cell y << 9 | level << 17 | width << 24 | height << 28.
// Point-light page: 1 | (light x 6 + face) << 1 | side << 24 | side << 28. Size 0: an atlas page
// covered by the entry of another.
uint packVsmPage(ivec2 cell, int mip, ivec2 size) {
  return (uint(cell.x) << 1) | (uint(cell.y) << 9) | (uint(mip) << 17) | (uint(size.x) << 24) |
         (uint(size.y) << 28);
}
uint packVsmOmniPage(uint lightFace, uint side) {
  return 1u | (lightFace << 1) | (side << 24) | (side << 28);
}
bool  vsmPageIsOmni(uint p) { return (p & 1u) != 0u; }
ivec2 vsmPageCell(uint p) { return ivec2((p >> 1) & 0xFFu, (p >> 9) & 0xFFu); }
int   vsmPageMip(uint p) { return int((p >> 17) & 0x7Fu); }
uint  vsmPageLightFace(uint p) { return (p >> 1) & 0x7FFFFFu; }
ivec2 vsmPageSize(uint p) { return ivec2((p >> 24) & 0xFu, (p >> 28) & 0xFu); }
uint  vsmPageSetSize(uint p, ivec2 sz) { return (p & 0x00FFFFFFu) | (uint(sz.x) << 24) | (uint(sz.y) << 28); }

// A page-table cell after clumping: prime bit (the cell itself was marked), width << 1, height << 5.
uint  packVsmCell(bool prime, ivec2 size) { return (prime ? 1u : 0u) | (uint(size.x) << 1) | (uint(size.y) << 5); }
ivec2 vsmCellSize(uint c) { return ivec2((c >> 1) & 0xFu, (c >> 5) & 0xFu); }
// After allocation: atlas id << 16 | prime bit; a cell without the bit has no page.
bool  vsmCellHasPage(uint c) { return (c & 1u) != 0u; }
uint  vsmCellAtlasId(uint c) { return c >> 16; }
ivec2 vsmAtlasOrigin(uint id) { return ivec2(id % uint(VSM_PAGE_PER_ROW), id / uint(VSM_PAGE_PER_ROW)) * VSM_PAGE_SIZE; }

// The depth key of a mark: the upper half of the float's bits.
uint vsmDepthKey(float z) { return floatBitsToUint(z) & 0xFFFF0000u; }

// The level of a shadow-space point: at least the footprint level, and coarse enough to hold it.
int vsmLevelOf(vec2 p, int footprint) {
  const int reach = findMSB(int(max(abs(p.x), abs(p.y)))) + 1;
  return max(footprint, reach);
}
// The level of a fog sample, whose points spread sixteen times finer.
int vsmFogLevelOf(vec2 p) {
  return clamp(findMSB(int(max(abs(p.x), abs(p.y)) * 16.0)) + 1, 0, 8);
}
// Page-relative position of a point at a level, in cells; the integer part is the cell.
vec2 vsmPageCoord(vec2 p, int mip) {
  return ((p / float(1 << mip)) * 0.5 + 0.5) * float(VSM_PAGE_TBL_SIZE);
}

// Cube face of a direction (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) by its strictly largest
// component, face 0 when none is; and the direction as the face's (u, v, depth).
int vsmOmniFace(vec3 d) {
  const vec3 a = abs(d);
  if(a.x > a.y && a.x > a.z)
    return d.x >= 0.0 ? 0 : 1;
  if(a.y > a.x && a.y > a.z)
    return d.y >= 0.0 ? 2 : 3;
  if(a.z > a.x && a.z > a.y)
    return d.z >= 0.0 ? 4 : 5;
  return 0;
}
vec3 vsmOmniFaceSpace(vec3 d, int face) {
  switch(face) {
    case 0: return vec3(d.y, d.z, d.x);
    case 1: return vec3(d.z, d.y, -d.x);
    case 2: return vec3(d.z, d.x, d.y);
    case 3: return vec3(d.x, d.z, -d.y);
    case 4: return vec3(d.x, d.y, d.z);
  }
  return vec3(d.y, d.x, -d.z);
}
// Texture coordinate on the face.
vec2 vsmOmniFaceUv(vec3 f) { return (f.xy / f.z) * 0.5 + 0.5; }
// Projective depth on a face, near 0.03 and far 1 in units of the light's range; returns (x, y, z, w).
vec4 vsmOmniProject(vec3 f) {
  const float k  = 1.0 / (1.0 - 0.03);
  const float kw = 0.03 / (0.03 - 1.0);
  return vec4(f.x, f.y, f.z - (f.z * k + kw), f.z);
}

#endif
