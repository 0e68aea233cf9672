#version 450

#extension GL_GOOGLE_include_directive : enable

#include "common.glsl"
#include "scene.glsl"
#include "epipolar/epipolar.glsl"

// The epipolar slices of the frame: one work group per slice walks its screen line from the edge
// to the sun's point, one pixel per step, and records where the line's view rays run in
// virtual-shadow space.
layout(local_size_x = 256) in;

layout(binding = 0, r32ui) uniform readonly uimage2D occlusionLut;
layout(binding = 1, r16) uniform writeonly image2D epTrace;
layout(binding = 2, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 3, std430) writeonly buffer Epipoles { Epipole epipoles[]; };
layout(binding = 4) uniform sampler2D depth;

shared uint tMinBits, tMaxBits, dNearBits, dFarBits;
shared vec2 dirShared;

// Distances are moved to positive values to order their bits.
uint orderKey(float v) {
  const uint b = floatBitsToUint(v);
  return (b & 0x80000000u) != 0u ? ~b : (b | 0x80000000u);
}
float fromKey(uint k) {
  return uintBitsToFloat((k & 0x80000000u) != 0u ? (k & 0x7FFFFFFFu) : ~k);
}

void main() {
  const int  slice  = int(gl_WorkGroupID.x);
  const vec2 screen = vec2(textureSize(depth, 0));
  const vec2 edge   = epEdgePoint(slice, screen);
  const vec2 sun    = epSunPoint(scene.viewProject, scene.sunDir, screen);
  const vec4 cam4   = scene.viewVirtualShadowLwc * vec4(0, 0, 0, 1);
  const vec2 orig   = cam4.xy;

  if(gl_LocalInvocationIndex == 0u) {
    tMinBits  = 0xFFFFFFFFu;
    tMaxBits  = 0u;
    dNearBits = 0xFFFFFFFFu;
    dFarBits  = 0xFFFFFFFFu;
    // The slice's direction in shadow space: through its edge pixel at the far plane.
    const vec2 ndc = edge / screen * 2.0 - 1.0;
    const vec4 f4  = scene.viewProjectLwcInv * vec4(ndc, 1.0, 1.0);
    const vec4 s   = scene.viewVirtualShadowLwc * vec4(f4.xyz / f4.w, 1.0);
    vec2 d         = s.xy - orig;
    dirShared      = dot(d, d) > 0.0 ? normalize(d) : vec2(1, 0);
  }
  barrier();
  const vec2 dir = dirShared;

  const float len = max(1.0, ceil(length(sun - edge)));
  for(float i = float(gl_LocalInvocationIndex); i <= len; i += 256.0) {
    const vec2 px  = mix(edge, sun, i / len);
    const ivec2 at = clamp(ivec2(px), ivec2(0), ivec2(screen) - 1);
    const float z  = min(texelFetch(depth, at, 0).r, 0.9999);
    const vec2 ndc = (vec2(at) + 0.5) / screen * 2.0 - 1.0;
    const vec4 p4  = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
    const vec4 s   = scene.viewVirtualShadowLwc * vec4(p4.xyz / p4.w, 1.0);
    const float t  = dot(s.xy - orig, dir);
    atomicMin(tMinBits, orderKey(min(t, 0.0)));
    atomicMax(tMaxBits, orderKey(t));
    atomicMin(dFarBits, orderKey(s.z));
  }
  barrier();
  if(gl_LocalInvocationIndex == 0u) {
    Epipole e;
    e.rayOrig = orig;
    e.rayDir  = dir;
    e.tMin    = fromKey(tMinBits);
    e.tMax    = max(fromKey(tMaxBits), e.tMin + 1e-6);
    e.dBegin  = cam4.z;
    e.dEnd    = fromKey(dFarBits);
    if(slice < epipoles.length())
      epipoles[slice] = e;
  }
}
