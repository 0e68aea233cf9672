#ifndef CMAA2_COMMON_GLSL
#define CMAA2_COMMON_GLSL

// The working set of the conservative morphological anti-aliasing, shared by its three passes.
//
// workingEdges: one byte per two pixels of a row, a nibble per pixel (low nibble the even x):
//   bit 0 the edge to the right neighbour, bit 1 below, bit 2 to the left, bit 3 above.
// shapeCandidates: pixels with at least one edge, x in the low and y in the high 16 bits.
// deferredBlendItemListHeads: per 2 x 2 block the first blended colour of the block, or ~0.
// deferredBlendItemList: (colour as R11G11B10F, next item in bits 0..29 | pixel of the block << 30).
// deferredBlendLocationList: the blocks that hold colours, packed as the candidates.
// controlBuffer: [0] candidates, [1] edge groups done, [2] blocks, [3] items, [4] shape groups done.
// indirectBuffer: the shape pass's dispatch (x, y, z), then the apply pass's draw (vertices,
//   instances, first vertex, first instance) at byte 12.

const uint Cmaa2NoItem   = 0x3FFFFFFFu;
const uint Cmaa2NoHead   = 0xFFFFFFFFu;
const uint Cmaa2EdgeR    = 1u;
const uint Cmaa2EdgeB    = 2u;
const uint Cmaa2EdgeL    = 4u;
const uint Cmaa2EdgeT    = 8u;

// The published presets, as (edge threshold, local contrast adaptation, simple-shape blurriness).
#if defined(CMAA2_STATIC_QUALITY_PRESET) && CMAA2_STATIC_QUALITY_PRESET == 0
const vec3 Cmaa2Preset = vec3(0.15, 0.10, 0.14);
#elif defined(CMAA2_STATIC_QUALITY_PRESET) && CMAA2_STATIC_QUALITY_PRESET == 2
const vec3 Cmaa2Preset = vec3(0.07, 0.15, 0.10);
#elif defined(CMAA2_STATIC_QUALITY_PRESET) && CMAA2_STATIC_QUALITY_PRESET == 3
const vec3 Cmaa2Preset = vec3(0.05, 0.20, 0.07);
#else
const vec3 Cmaa2Preset = vec3(0.10, 0.10, 0.10);
#endif

// The scene is linear light without an upper bound: edges are judged on a display-like encoding
// of it (a soft knee, then a gamma of 2), so that a step is as visible as it will be after tone
// mapping.
vec3 cmaa2Perceptual(vec3 c) {
  c = max(c, vec3(0));
  return sqrt(c / (1.0 + c));
}

uint cmaa2PackPixel(ivec2 p) {
  return uint(p.x) | (uint(p.y) << 16u);
}

ivec2 cmaa2UnpackPixel(uint v) {
  return ivec2(int(v & 0xFFFFu), int(v >> 16u));
}

#endif
