#version 450

#extension GL_GOOGLE_include_directive : enable

#include "common.glsl"
#include "scene.glsl"
#include "virtual_shadow/vsm_common.glsl"
#include "virtual_shadow/vsm_lights.glsl"

// Point-light page requests, one work group per 16 x 16 screen tile: the visible lights that
// overlap the tile in screen and depth, and for each pixel they reach, the page size its face
// needs at that pixel's footprint. Each face keeps the largest request.
layout(local_size_x = 16, local_size_y = 16) in;

layout(push_constant, std430) uniform Push {
  vec3  originLwc;
  float znear;
  float vsmMipBias;
} push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  gbufDiffuse;
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  depth;
layout(binding = 4, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 5, std430) readonly buffer Visible { uint count; uvec4 list[]; } visible;
layout(binding = 6, std430) buffer Omni { uint pageTblOmni[]; };
layout(binding = 7, r32ui) uniform uimage2D vsmDbg;

const uint MaxTileLights  = 256u;
const uint MaxDepthLights = 42u;

shared uint tileLights[MaxTileLights];
shared uint tileCount;
shared uint nearLights[MaxDepthLights];
shared uint nearCount;
shared uint zMin, zMax;
shared uint request[MaxDepthLights * 6u];

vec3 positionAt(ivec2 at, float z) {
  const vec2 ndc = (vec2(at) + 0.5) * scene.screenResInv * 2.0 - 1.0;
  const vec4 p4  = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
  return p4.xyz / p4.w + push.originLwc;
}

float depthOfView(float vz) {
  const mat4 P = scene.project;
  return vz < push.znear ? 0.0 : P[3][2] / vz + P[2][2];
}

void main() {
  const uint  tid  = gl_LocalInvocationIndex;
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const ivec2 size = textureSize(depth, 0);
  const ivec2 t0   = ivec2(gl_WorkGroupID.xy) * 16;
  if(tid == 0u) {
    tileCount = 0u;
    nearCount = 0u;
    zMin      = floatBitsToUint(1.0);
    zMax      = 0u;
  }
  barrier();

  const bool inside = all(lessThan(at, size));
  const float z     = inside ? texelFetch(depth, at, 0).r : 1.0;
  if(z < 1.0) {
    atomicMin(zMin, floatBitsToUint(max(z, 0.0)));
    atomicMax(zMax, floatBitsToUint(max(z, 0.0)));
  }
  const uint visibleCount = min(visible.count, uint(visible.list.length()));
  for(uint i = tid; i < visibleCount; i += 256u) {
    const uvec4 e   = visible.list[i];
    const ivec2 lo  = ivec2(e.y & 0xFFFFu, e.y >> 16);
    const ivec2 hi  = ivec2(e.z & 0xFFFFu, e.z >> 16);
    if(hi.x < t0.x || hi.y < t0.y || lo.x >= t0.x + 16 || lo.y >= t0.y + 16)
      continue;
    const uint slot = atomicAdd(tileCount, 1u);
    if(slot < MaxTileLights)
      tileLights[slot] = e.x;
  }
  barrier();
  if(zMax == 0u && zMin == floatBitsToUint(1.0))
    return;
  if(tileCount > MaxTileLights)
    return;

  const float tMin = uintBitsToFloat(zMin), tMax = uintBitsToFloat(zMax);
  for(uint i = tid; i < tileCount; i += 256u) {
    const uint id       = tileLights[i];
    const LightSource l = lights[id];
    const float vz      = (scene.view * vec4(l.pos, 1.0)).z;
    const float dNear   = depthOfView(vz - l.range);
    const float dFar    = vz + l.range < push.znear ? 0.0 : depthOfView(vz + l.range);
    if(dFar < tMin || dNear > tMax)
      continue;
    const uint slot = atomicAdd(nearCount, 1u);
    if(slot < MaxDepthLights)
      nearLights[slot] = id;
  }
  barrier();
  if(nearCount > MaxDepthLights)
    return;
  for(uint i = tid; i < nearCount * 6u; i += 256u)
    request[i] = 0u;
  barrier();

  if(inside && z < 1.0) {
    const vec3 n   = decodeNormal(texelFetch(gbufNormal, at, 0).r);
    const vec3 pos = positionAt(at, z);
    // The last column and row look at the neighbour on the other side: a pixel compared with
    // itself has no footprint at all and would ask for the largest pages.
    const ivec2 rx = max(at.x + 1 < size.x ? at + ivec2(1, 0) : at - ivec2(1, 0), ivec2(0));
    const ivec2 ry = max(at.y + 1 < size.y ? at + ivec2(0, 1) : at - ivec2(0, 1), ivec2(0));
    const vec3 px  = positionAt(rx, texelFetch(depth, rx, 0).r);
    const vec3 py  = positionAt(ry, texelFetch(depth, ry, 0).r);
    uint shown = 0u;
    for(uint i = 0; i < nearCount; ++i) {
      const LightSource l = lights[nearLights[i]];
      const vec3 d = pos - l.pos;
      if(dot(d, d) > l.range * l.range || dot(n, d) >= 0.0)
        continue;
      const int  face = vsmOmniFace(d);
      const vec2 uv   = vsmOmniFaceUv(vsmOmniFaceSpace(d, face));
      const vec2 du   = (vsmOmniFaceUv(vsmOmniFaceSpace(px - l.pos, face)) - uv) * 512.0;
      const vec2 dv   = (vsmOmniFaceUv(vsmOmniFaceSpace(py - l.pos, face)) - uv) * 512.0;
      const int footprint = max(0, int(0.5 * log2(min(dot(du, du), dot(dv, dv))) + 2.0));
      if(footprint > 5)
        continue;
      const int  f   = min(4, footprint);
      const uint req = uint((512 >> f) / 128 + 1);
      atomicMax(request[i * 6u + uint(face)], req);
      shown = max(shown, req);
    }
    imageStore(vsmDbg, at, uvec4(shown));
  }
  barrier();

  for(uint i = tid; i < nearCount * 6u; i += 256u) {
    const uint w = nearLights[i / 6u] * 6u + i % 6u;
    if(request[i] != 0u && w < uint(pageTblOmni.length()))
      atomicMax(pageTblOmni[w], request[i]);
  }
}
