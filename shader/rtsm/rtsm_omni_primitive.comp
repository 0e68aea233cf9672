#version 450

// One group per task: the light's triangles that can shadow the tile's pixels on the faces they
// lie on become a light entry of the tile's list.
#define POS_LIST_BINDING 6
#include "rtsm/rtsm_common.glsl"
#include "rtsm/rtsm_omni_common.glsl"

layout(local_size_x = 256) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 1, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 8, rg32ui) uniform readonly uimage2D lightBins;
layout(binding = 9, std430) readonly buffer DrawTasks { uvec4 drawTasks; };
layout(binding = 10, r32ui) uniform uimage2D primTilesOmni;

shared uint count, entry;

vec4 faceRect(uint rec, uint f) {
  const uint q = rec + 2u + f * FaceRectWords;
  return vec4(orderedFloat(pos.data[q]), orderedFloat(pos.data[q + 1u]), orderedFloat(pos.data[q + 2u]),
              orderedFloat(pos.data[q + 3u]));
}

// Whether a triangle can cover a face rectangle: the rectangle of the corners in front of the
// face meets it; a triangle reaching behind the face is kept.
bool covers(uint rec, uint mask, uint ref, vec3 lp) {
  const RtsmTriangle t = loadTriangle(ref);
  const vec3 v[3] = vec3[](t.a - lp, t.b - lp, t.c - lp);
  const vec3 axes[6] = vec3[](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1));
  for (uint f = 0u; f < 6u; ++f) {
    if ((mask & (1u << f)) == 0u)
      continue;
    vec2 lo = vec2(1e30), hi = vec2(-1e30);
    bool behind = false;
    for (int k = 0; k < 3; ++k) {
      if (dot(v[k], axes[f]) <= 0.0) {
        behind = true;
        continue;
      }
      const vec2 c = faceCoord(v[k], f);
      lo = min(lo, c);
      hi = max(hi, c);
    }
    if (behind)
      return true;
    const vec4 r = faceRect(rec, f);
    if (lo.x <= r.z && r.x <= hi.x && lo.y <= r.w && r.y <= hi.y)
      return true;
  }
  return false;
}

void main() {
  const uint lane = gl_LocalInvocationIndex;
  const uint task = gl_WorkGroupID.x;
  if (task >= drawTasks.x || drawTasks.w == NULL)
    return;
  const ivec2 tile = ivec2(unpackU16x2(pos.data[drawTasks.w + task * 2u]));
  const uint  rec  = pos.data[drawTasks.w + task * 2u + 1u];
  const uint  id   = pos.data[rec];
  const uint  mask = pos.data[rec + 1u];
  const LightSource l = lights[id];
  const vec3  lp  = l.pos - push.originLwc;
  const uvec2 bin = imageLoad(lightBins, ivec2(id, 0)).xy;
  const uint  prims = bin.x == NULL ? 0u : bin.y;
  if (lane == 0u)
    count = 0u;
  barrier();
  for (uint k = lane; k < prims; k += 256u)
    if (covers(rec, mask, pos.data[bin.x + k], lp))
      atomicAdd(count, 1u);
  barrier();
  if (count == 0u)
    return;
  if (lane == 0u) {
    entry = allocScratch(count + 9u);
    if (entry == NULL) {
      imageAtomicExchange(primTilesOmni, tile, BIN_BAD_BIT);
    } else {
      pos.data[entry + 0u] = floatBitsToUint(lp.x);
      pos.data[entry + 1u] = floatBitsToUint(lp.y);
      pos.data[entry + 2u] = floatBitsToUint(lp.z);
      pos.data[entry + 3u] = floatBitsToUint(l.range);
      pos.data[entry + 4u] = count;
      pos.data[entry + 5u + count + 0u] = floatBitsToUint(l.color.r);
      pos.data[entry + 5u + count + 1u] = floatBitsToUint(l.color.g);
      pos.data[entry + 5u + count + 2u] = floatBitsToUint(l.color.b);
    }
    count = 0u;
  }
  barrier();
  if (entry == NULL)
    return;
  for (uint k = lane; k < prims; k += 256u) {
    const uint ref = pos.data[bin.x + k];
    if (covers(rec, mask, ref, lp))
      pos.data[entry + 5u + atomicAdd(count, 1u)] = ref;
  }
  barrier();
  memoryBarrierBuffer();
  if (lane == 0u)
    pos.data[entry + 5u + count + 3u] = imageAtomicExchange(primTilesOmni, tile, entry);
}
