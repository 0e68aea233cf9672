#version 450

#extension GL_GOOGLE_include_directive : enable

#include "common.glsl"
#include "scene.glsl"
#include "virtual_shadow/vsm_common.glsl"

// Marks the sun pages the visible pixels need, each at the level its screen footprint asks for
// and coarse enough to reach it, with the nearest depth seen.
layout(local_size_x = 16, local_size_y = 8) in;

layout(push_constant, std430) uniform Push { float vsmMipBias; } push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  gbufDiffuse;
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  depth;
layout(binding = 4, r32ui) uniform uimage3D pageTbl;
layout(binding = 5, r32ui) uniform uimage3D pageHiZ;

#include "virtual_shadow/vsm_mark.glsl"

bool hitsPlanet(vec3 ro, vec3 rd) {
  const float b = dot(ro, rd);
  const float c = dot(ro, ro) - RPlanet * RPlanet;
  return c >= 0.0 && b < 0.0 && b * b - c >= 0.0;
}

void markPixel(ivec2 at) {
  const ivec2 size = textureSize(depth, 0);
  if(any(greaterThanEqual(at, size)))
    return;
  const float z = texelFetch(depth, at, 0).r;
  if(z >= 1.0)
    return;
  const vec4 diff = texelFetch(gbufDiffuse, at, 0);
  if(isGBufFlat(diff.a))
    return;
  const vec3 n = decodeNormal(texelFetch(gbufNormal, at, 0).r);
  if(clamp(dot(scene.sunDir, n), 0.0, 1.0) <= 0.0)
    return;

  const vec2 ndc = (vec2(at) + 0.5) * scene.screenResInv * 2.0 - 1.0;
  const vec4 p4  = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
  const vec3 pos = p4.xyz / p4.w + n * 0.002;
  const float wy = pos.y + scene.camPos.y;
  if(hitsPlanet(vec3(0, RPlanet + max(wy * 0.1, 0.0), 0), scene.sunDir))
    return;

  const vec4 p0 = scene.viewVirtualShadowLwc * vec4(pos, 1.0);
  const vec2 dx = scene.vsmDdx.xy * float(VSM_CLIPMAP_SIZE);
  const vec2 dy = scene.vsmDdy.xy * float(VSM_CLIPMAP_SIZE);
  const int footprint = max(0, int(0.5 * log2(min(dot(dx, dx), dot(dy, dy))) + push.vsmMipBias));
  const int mip       = vsmLevelOf(p0.xy, footprint);
  if(mip >= VSM_PAGE_MIPS || p0.z < 0.0 || p0.z >= 1.0)
    return;
  const ivec2 cell = ivec2(vsmPageCoord(p0.xy, mip));
  if(any(lessThan(cell, ivec2(0))) || any(greaterThanEqual(cell, ivec2(VSM_PAGE_TBL_SIZE))))
    return;
  vsmMark(cell, mip, p0.z);
}

void main() {
  vsmBeginMarks();
  markPixel(ivec2(gl_GlobalInvocationID.xy));
  vsmEndMarks();
}
