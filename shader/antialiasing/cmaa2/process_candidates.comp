#version 450

// The second pass of the anti-aliasing, one thread per shape candidate: the colour a candidate
// pixel takes from across its edges.
//
// Long edges are blended where they step: a Z-shape is a step of one pixel between two parallel
// edge runs, joined by the short edge between the step's two pixels. The line the step stands for
// runs from the middle of the short edge to the middle of each run, so the pixels along either run
// in the step's row take the share of the other colour that lies on their side of that line: half
// at the step, falling to nothing half a run away. Each run is traced up to MaxLine pixels both
// ways. A run stepping towards the same side at both ends (a notch or a bump one pixel deep) is a
// symmetric pair: each end ramps over its half, and the middle pixel of an odd run takes the exact
// share of both halves.
//
// Pixels that no step blends and that have two or more edges are simple shapes (a corner, a line's
// end, a lone dot), blurred a little with the neighbours across them. Two opposite edges alone
// are a line one pixel wide, which the technique keeps sharp, as it is conservative. The colours
// go into per-block lists; the last group writes the apply pass's draw and resets the counters for
// the next frame.
#include "common.glsl"
#include "antialiasing/cmaa2/cmaa2_common.glsl"

layout(local_size_x = 64) in;

layout(binding = 0) uniform sampler2D sceneLinear;
layout(binding = 1, r8) uniform readonly image2D workingEdges;
layout(binding = 2, std430) buffer Candidates { uint shapeCandidates[]; };
layout(binding = 3, std430) buffer Locations { uint deferredBlendLocationList[]; };
layout(binding = 4, std430) buffer Items { uvec2 deferredBlendItemList[]; };
layout(binding = 5, r32ui) uniform uimage2D deferredBlendItemListHeads;
layout(binding = 6, std430) buffer Control { uint controlBuffer[]; };
layout(binding = 7, std430) buffer Indirect { uint indirectBuffer[]; };

const int MaxLine = 64;

const ivec2 dirs[4] = ivec2[](ivec2(1, 0), ivec2(0, 1), ivec2(-1, 0), ivec2(0, -1));

ivec2 imgSize;

uint edgesAt(ivec2 p) {
  if(any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, imgSize)))
    return 0u;
  const uint b = uint(imageLoad(workingEdges, ivec2(p.x / 2, p.y)).r * 255.0 + 0.5);
  return (b >> uint((p.x & 1) * 4)) & 0xFu;
}

vec3 colourAt(ivec2 p) {
  return texelFetch(sceneLinear, clamp(p, ivec2(0), imgSize - 1), 0).rgb;
}

// How many pixels beyond p along `step` keep the edge `bit` (up to MaxLine).
int trace(ivec2 p, ivec2 step, uint bit) {
  int n = 0;
  while(n < MaxLine && (edgesAt(p + step * (n + 1)) & bit) != 0u)
    ++n;
  return n;
}

// The share of the other colour in the pixel k pixels from a step whose line meets the edge h
// pixels from it: the trapezoid under the line, or the triangle where the line meets the edge
// inside the pixel.
float rampShare(float k, float h) {
  if(k >= h)
    return 0.0;
  if(k + 1.0 <= h)
    return 0.5 * (1.0 - (k + 0.5) / h);
  return (h - k) * (h - k) / (4.0 * h);
}

// The share that the edge `side` of p takes from across it through the steps at the ends of its
// run. The run lies along the edge; a step at its end turns towards p's side when the end pixel
// has the edge across the run's direction and the pixel beyond it has the edge opposite `side`:
// the boundary goes on one row nearer.
float zShare(ivec2 p, int side) {
  const uint  bit      = 1u << uint(side);
  const uint  opposite = 1u << uint((side + 2) & 3);
  const int   fwdDir   = (side & 1) == 0 ? 1 : 0;  // R and L edges run down, B and T edges right
  const ivec2 along    = dirs[fwdDir];
  const uint  fwdBit   = 1u << uint(fwdDir);
  const uint  backBit  = 1u << uint(fwdDir + 2);
  const int   back     = trace(p, -along, bit);
  const int   fwd      = trace(p, along, bit);
  const float h        = float(back + fwd + 1) * 0.5;
  float share          = 0.0;
  const ivec2 e        = p - along * back;
  if(back < MaxLine && (edgesAt(e) & backBit) != 0u && (edgesAt(e - along) & opposite) != 0u)
    share += rampShare(float(back), h);
  const ivec2 f = p + along * fwd;
  if(fwd < MaxLine && (edgesAt(f) & fwdBit) != 0u && (edgesAt(f + along) & opposite) != 0u)
    share += rampShare(float(fwd), h);
  return share;
}

void addItem(ivec2 p, vec3 colour) {
  const uint item = atomicAdd(controlBuffer[3], 1u);
  if(item >= uint(deferredBlendItemList.length()))
    return;
  const ivec2 block = p / 2;
  const uint  prev  = imageAtomicExchange(deferredBlendItemListHeads, block, item);
  const uint  next  = prev == Cmaa2NoHead ? Cmaa2NoItem : prev;
  const uint  quad  = uint(p.x & 1) | (uint(p.y & 1) << 1u);
  deferredBlendItemList[item] = uvec2(packR11G11B10F(max(colour, vec3(0))), next | (quad << 30u));
  if(prev != Cmaa2NoHead)
    return;
  const uint loc = atomicAdd(controlBuffer[2], 1u);
  if(loc < uint(deferredBlendLocationList.length()))
    deferredBlendLocationList[loc] = cmaa2PackPixel(block);
}

void process(ivec2 p) {
  const uint m = edgesAt(p);
  if(m == 0u)
    return;
  const vec3 c = colourAt(p);
  vec3  blend  = vec3(0);
  float total  = 0.0;
  for(int i = 0; i < 4; ++i) {
    if((m & (1u << uint(i))) == 0u)
      continue;
    const float w = zShare(p, i);
    blend += colourAt(p + dirs[i]) * w;
    total += w;
  }
  if(total > 0.0) {
    // Steps on both axes at a corner share the pixel; it never gives more than it has.
    const float k = min(total, 1.0) / total;
    addItem(p, c * (1.0 - total * k) + blend * k);
    return;
  }
  const int n = bitCount(m);
  if(n < 2 || m == (Cmaa2EdgeR | Cmaa2EdgeL) || m == (Cmaa2EdgeB | Cmaa2EdgeT))
    return;
  vec3 across = vec3(0);
  for(int i = 0; i < 4; ++i)
    if((m & (1u << uint(i))) != 0u)
      across += colourAt(p + dirs[i]);
  addItem(p, mix(c, across / float(n), Cmaa2Preset.z * float(n)));
}

void main() {
  imgSize = textureSize(sceneLinear, 0);
  const uint count = min(controlBuffer[0], uint(shapeCandidates.length()));
  if(gl_GlobalInvocationID.x < count)
    process(cmaa2UnpackPixel(shapeCandidates[gl_GlobalInvocationID.x]));

  barrier();
  if(gl_LocalInvocationIndex != 0u)
    return;
  memoryBarrierBuffer();
  if(atomicAdd(controlBuffer[4], 1u) + 1u != gl_NumWorkGroups.x)
    return;
  const uint blocks = min(atomicAdd(controlBuffer[2], 0u), uint(deferredBlendLocationList.length()));
  indirectBuffer[3] = blocks * 4u;
  indirectBuffer[4] = 1u;
  indirectBuffer[5] = 0u;
  indirectBuffer[6] = 0u;
  controlBuffer[0]  = 0u;
  controlBuffer[2]  = 0u;
  controlBuffer[3]  = 0u;
  controlBuffer[4]  = 0u;
}
