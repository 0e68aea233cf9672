#version 450

#extension GL_GOOGLE_include_directive : enable

// The sun over the geometry pixels, shadowed by the virtual shadow pages; a pixel whose page got
// no atlas space is lit. Also prints the frame's page and meshlet counters at the top left.
// With DEBUG it colours each pixel by its page instead and darkens the shadowed ones.
#include "common.glsl"
#include "scene.glsl"
#include "lighting/tonemapping.glsl"
#include "virtual_shadow/vsm_common.glsl"

layout(push_constant, std430) uniform Push { float vsmMipBias; } push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  gbufDiffuse;
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  depth;
layout(binding = 4, r32ui) uniform readonly uimage3D pageTbl;
layout(binding = 5, std430) readonly buffer Pages { VsmHeader header; uint pageList[]; };
layout(binding = 6) uniform sampler2D pageData;

layout(location = 0) out vec4 outColor;

// A 3 x 5 font of the ten digits, three bits per digit from digit 0 at the high end of each row.
const uint digitRows[5] = uint[](972980223u, 690407533u, 704642687u, 696556137u, 972881535u);

// Whether the pixel lies on a stroke of `value` printed at scale 2 in the 10 rows below `at`,
// its last digit ending left of it.
bool printsAt(ivec2 px, ivec2 at, uint value) {
  const int dy = px.y - at.y;
  if(dy < 0 || dy >= 10 || px.x >= at.x)
    return false;
  const int cellIdx = (at.x - 1 - px.x) / 8;
  uint v = value;
  for(int k = 0; k < cellIdx; ++k) {
    v /= 10u;
    if(v == 0u)
      return false;
  }
  const int cx = px.x - (at.x - 8 * (cellIdx + 1));
  if(cx >= 6)
    return false;
  const uint digit = v % 10u;
  const uint bits  = (digitRows[dy / 2] >> (27u - 3u * digit)) & 7u;
  return ((bits >> (2 - cx / 2)) & 1u) != 0u;
}

bool counters(ivec2 px) {
  return printsAt(px, ivec2(100, 100), header.pageCount) || printsAt(px, ivec2(100, 150), header.pageOmniCount) ||
         printsAt(px, ivec2(100, 200), header.meshletCount);
}

vec3 hashColor(uint h) {
  h = h * 747796405u + 2891336453u;
  h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
  return vec3(h & 0xFFu, (h >> 8) & 0xFFu, (h >> 16) & 0xFFu) / 255.0;
}

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
#if !defined(DEBUG)
  if(counters(at)) {
    outColor = vec4(1, 1, 1, 0);
    return;
  }
#endif
  const vec4  diff = texelFetch(gbufDiffuse, at, 0);
  const vec3  n    = decodeNormal(texelFetch(gbufNormal, at, 0).r);
  const float z    = texelFetch(depth, at, 0).r;
  if(z >= 1.0) {
    outColor = vec4(0);
    return;
  }
  const float light = isGBufFlat(diff.a) ? 0.0 : clamp(dot(scene.sunDir, n), 0.0, 1.0);

  const vec2 ndc = (vec2(at) + 0.5) * scene.screenResInv * 2.0 - 1.0;
  const vec4 p4  = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
  const vec3 pos = p4.xyz / p4.w + n * 0.002;
  const vec4 p0  = scene.viewVirtualShadowLwc * vec4(pos, 1.0);

  float shadow = 1.0;
  int   mip    = 0;
  ivec2 cell   = ivec2(0);
  if(light > 0.0) {
    const vec2 dx = scene.vsmDdx.xy * float(VSM_CLIPMAP_SIZE);
    const vec2 dy = scene.vsmDdy.xy * float(VSM_CLIPMAP_SIZE);
    const int footprint = max(0, int(0.5 * log2(min(dot(dx, dx), dot(dy, dy))) + push.vsmMipBias));
    mip = vsmLevelOf(p0.xy, footprint);
    if(mip < VSM_PAGE_MIPS) {
      const vec2 pc = vsmPageCoord(p0.xy, mip);
      cell          = ivec2(pc);
      if(all(greaterThanEqual(cell, ivec2(0))) && all(lessThan(cell, ivec2(VSM_PAGE_TBL_SIZE)))) {
        const uint v = imageLoad(pageTbl, ivec3(cell, mip)).r;
        if(vsmCellHasPage(v)) {
          const ivec2 texel = vsmAtlasOrigin(vsmCellAtlasId(v)) + ivec2(fract(pc) * float(VSM_PAGE_SIZE));
          const float d     = texelFetch(pageData, texel, 0).r;
          shadow            = (d == 0.0 || d < p0.z) ? 1.0 : 0.0;
        }
      }
    }
  }

#if defined(DEBUG)
  const vec3 c = hashColor(uint(cell.x) | uint(cell.y) << 5 | uint(mip) << 10);
  outColor     = vec4(c * (shadow > 0.0 ? 1.0 : 0.1), 0.0);
#else
  const vec3 lum = textureAlbedo(diff.rgb) * Fd_Lambert * scene.sunColor * light * shadow;
  outColor = vec4(lum * scene.exposure, 0.0);
#endif
}
