#version 450

// The second pass of the anti-aliasing, one thread per shape candidate: the colour a candidate
// pixel takes from across its edges. A pixel with two or more edges is a simple shape (a corner,
// a thin line, a lone dot) and is blurred a little with the neighbours across them; a pixel with
// one edge lies on a line whose run is traced both ways: short runs are the steps of a jagged
// line and blend the most at their ends, runs longer than the trace are straight and are left
// alone, as the technique is conservative. The colours go into per-block lists; the last group
// writes the apply pass's draw and resets the counters for the next frame.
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

const int MaxTrace = 16;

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

// How far the edge `bit` of p continues along `step` (up to MaxTrace pixels).
int trace(ivec2 p, ivec2 step, uint bit) {
  int n = 0;
  while(n < MaxTrace && (edgesAt(p + step * (n + 1)) & bit) != 0u)
    ++n;
  return n;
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
  const ivec2 dirs[4] = ivec2[](ivec2(1, 0), ivec2(0, 1), ivec2(-1, 0), ivec2(0, -1));
  const vec3 c = colourAt(p);
  int  n       = 0;
  vec3 across  = vec3(0);
  for(int i = 0; i < 4; ++i)
    if((m & (1u << uint(i))) != 0u) {
      across += colourAt(p + dirs[i]);
      ++n;
    }
  if(n == 0)
    return;
  if(n >= 2) {
    const float k = Cmaa2Preset.z * float(n);
    addItem(p, mix(c, across / float(n), k));
    return;
  }
  // One edge: it runs perpendicular to the neighbour it separates p from.
  int  side = 0;
  for(int i = 0; i < 4; ++i)
    if((m & (1u << uint(i))) != 0u)
      side = i;
  const uint  bit   = 1u << uint(side);
  const ivec2 along = (side & 1) == 0 ? ivec2(0, 1) : ivec2(1, 0);
  const int   a     = trace(p, along, bit);
  const int   b     = trace(p, -along, bit);
  if(a >= MaxTrace || b >= MaxTrace)
    return;
  const float len = float(a + b + 1);
  const float w   = 0.5 * (1.0 - (float(min(a, b)) + 0.5) / (len * 0.5));
  if(w <= 0.0)
    return;
  addItem(p, mix(c, across, w));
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
