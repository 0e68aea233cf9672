#ifndef RTSM_COMMON_GLSL
#define RTSM_COMMON_GLSL

// What the traced-shadow chains share: their constants, the scratch buffer's allocator and the
// records kept in it. A program defines POS_LIST_BINDING before including this file when it
// reads or writes the scratch buffer.

#extension GL_GOOGLE_include_directive : enable

#include "common.glsl"
// The drawing records repeat the pyramid's packing that common.glsl already has.
#define packHiZ packHiZDrawing
#include "drawing.glsl"
#undef packHiZ
#include "scene.glsl"

const uint  RTSM_PAGE_TBL_SIZE = 32u;
const uint  RTSM_PAGE_MIPS     = 16u;
const uint  RTSM_LARGE_TILE    = 128u;
const uint  RTSM_SMALL_TILE    = 32u;
const uint  RTSM_BIN_SIZE      = 32u;
const uint  RTSM_LIGHT_TILE    = 64u;
const uint  MaxSlices          = 16u;
const uint  MaxVert            = 64u;
const uint  MaxPrim            = 64u;
const float NormalBias         = 0.0015;
const uint  BIN_BAD_BIT        = 0x80000000u;
const uint  sizeof_Light       = 26u;
const uint  MeshletHeaderSize  = 6u;
const float minOpacity         = 0.49 / 255.0;
const uint  NULL               = 0u;

struct RtsmHeader {
  uint visCount;
  uint one1;
  uint one2;
};

struct LightId {
  uint id;
  uint aabb_low;
  uint aabb_high;
  uint planeBits;
};

struct LightSource {
  vec3  pos;
  float range;
  vec3  color;
  float pading;
};

#if defined(POS_LIST_BINDING)
// Word 0 of `data` counts the transformed meshlets and the words after it point at them; every
// other list lives behind them.
layout(binding = POS_LIST_BINDING, std430) coherent buffer PosList {
  uint alloc;
  uint data[];
} pos;

// Room for `size` words, or NULL when the buffer has not that much left: the counter may run past
// the end, but nothing is written there.
uint allocScratch(uint size) {
  if (size == 0u)
    return NULL;
  const uint p = atomicAdd(pos.alloc, size);
  if (p + size > uint(pos.data.length()))
    return NULL;
  return p;
}

vec3 scratchVec3(uint p) {
  return vec3(uintBitsToFloat(pos.data[p]), uintBitsToFloat(pos.data[p + 1u]), uintBitsToFloat(pos.data[p + 2u]));
}

// The rectangle (sun) or sphere (point lights) and the last header word of a transformed meshlet.
vec4 meshletBounds(uint p) {
  return vec4(uintBitsToFloat(pos.data[p]), uintBitsToFloat(pos.data[p + 1u]), uintBitsToFloat(pos.data[p + 2u]),
              uintBitsToFloat(pos.data[p + 3u]));
}
float meshletDepth(uint p) { return uintBitsToFloat(pos.data[p + 4u]); }
uint  meshletPrimCount(uint p) { return pos.data[p + 5u] & 0xFFu; }
uint  meshletBucket(uint p) { return pos.data[p + 5u] >> 8; }

// One triangle of a transformed meshlet: the three vertex positions, texture coordinates and
// the bucket's flags.
struct RtsmTriangle {
  vec3 a, b, c;
  vec2 ta, tb, tc;
  uint flags;
  uint bucket;
};

RtsmTriangle loadTriangle(uint ref) {
  const uint p   = ref >> 8;
  const uint t   = ref & 0xFFu;
  const uint w   = pos.data[p + MeshletHeaderSize + t];
  const uint v0  = p + MeshletHeaderSize + MaxPrim;
  const uvec3 id = uvec3(w & 0xFFu, (w >> 8) & 0xFFu, (w >> 16) & 0xFFu);
  RtsmTriangle r;
  r.a      = scratchVec3(v0 + id.x * 4u);
  r.b      = scratchVec3(v0 + id.y * 4u);
  r.c      = scratchVec3(v0 + id.z * 4u);
  r.ta     = unpackHalf2x16(pos.data[v0 + id.x * 4u + 3u]);
  r.tb     = unpackHalf2x16(pos.data[v0 + id.y * 4u + 3u]);
  r.tc     = unpackHalf2x16(pos.data[v0 + id.z * 4u + 3u]);
  r.flags  = w >> 24;
  r.bucket = meshletBucket(p);
  return r;
}
#endif

// Float bits that order as the floats do, for atomic minima and maxima, and back.
uint orderedBits(float v) {
  const uint b = floatBitsToUint(v);
  return (b & 0x80000000u) != 0u ? ~b : (b | 0x80000000u);
}
float orderedFloat(uint b) {
  return uintBitsToFloat((b & 0x80000000u) != 0u ? (b & 0x7FFFFFFFu) : ~b);
}

// Index of the highest set bit plus one: 0 for 0.
uint levelOf(uint v) {
  return uint(findMSB(v) + 1);
}

// The level of a shadow-space point: the smallest whose square of half-size 2^m holds it.
uint shadowLevel(vec2 xy) {
  return levelOf(uint(max(abs(xy.x), abs(xy.y))));
}

// The page of a shadow-space point at a level.
ivec2 shadowPage(vec2 xy, uint level) {
  return ivec2(floor((xy / float(1u << level) * 0.5 + 0.5) * float(RTSM_PAGE_TBL_SIZE)));
}

// The face of a direction: its largest absolute component, ties to face 0.
uint cubeFace(vec3 d) {
  const vec3 a = abs(d);
  if (a.x >= a.y && a.x >= a.z)
    return d.x >= 0.0 ? 0u : 1u;
  if (a.y >= a.z)
    return d.y >= 0.0 ? 2u : 3u;
  return d.z >= 0.0 ? 4u : 5u;
}

// A direction projected onto its face.
vec2 faceCoord(vec3 d, uint face) {
  switch (face) {
    case 0u: return vec2(-d.z, -d.y) / abs(d.x);
    case 1u: return vec2(d.z, -d.y) / abs(d.x);
    case 2u: return vec2(d.x, d.z) / abs(d.y);
    case 3u: return vec2(d.x, -d.z) / abs(d.y);
    case 4u: return vec2(d.x, -d.y) / abs(d.z);
    default: return vec2(-d.x, -d.y) / abs(d.z);
  }
}

// The point-light power at distance d from a light of range r, before the Lambert term.
float lightFalloff(float d, float r) {
  const float f = (d * d) / (r * r);
  if (!(f <= 1.0))
    return 0.0;
  const float s = max(1.0 - f * f, 0.0);
  return s * s / max(f, 0.005);
}

// The camera-relative world position of a pixel, pushed off the surface along its normal.
vec3 rayOrigin(const SceneDesc s, ivec2 at, float z, vec3 n, vec2 size) {
  const vec2 ndc = (vec2(at) + 0.5) / size * 2.0 - 1.0;
  const vec4 p   = s.viewProjectLwcInv * vec4(ndc, z, 1.0);
  return p.xyz / p.w + n * NormalBias;
}

// Barycentrics of p in the triangle a, b, c of the plane, or a negative weight outside.
vec3 barycentric(vec2 a, vec2 b, vec2 c, vec2 p) {
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area == 0.0)
    return vec3(-1);
  const float w0 = ((b.x - p.x) * (c.y - p.y) - (b.y - p.y) * (c.x - p.x)) / area;
  const float w1 = ((c.x - p.x) * (a.y - p.y) - (c.y - p.y) * (a.x - p.x)) / area;
  return vec3(w0, w1, 1.0 - w0 - w1);
}

#endif
