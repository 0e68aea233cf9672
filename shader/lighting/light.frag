#version 460

// The light of one point light on the geometry inside its cube, added to the scene.
#include "common.glsl"
#include "scene.glsl"
#include "lighting/tonemapping.glsl"
#ifdef RAY_QUERY
#include "ray_tracing/rt_common.glsl"
#endif

layout(early_fragment_tests) in;

struct LightSource {
  vec3  pos;
  float range;
  vec3  color;
  float pading;
};

layout(push_constant, std140) uniform Push { vec3 originLwc; } push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  gbufDiffuse;
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  depth;
layout(binding = 4, std430) readonly buffer Lights { LightSource lights[]; };
#if defined(VIRTUAL_SHADOW)
#include "virtual_shadow/vsm_common.glsl"
layout(binding = 5, std430) readonly buffer Omni { uint pageTblOmni[]; };
layout(binding = 6) uniform sampler2D pageData;

// Whether the light's virtual shadow page of the pixel's face holds an occluder in front of it;
// a face without a page is lit.
bool omniShadowed(uint light, vec3 d, float range) {
  const int face = vsmOmniFace(d);
  const uint w   = pageTblOmni[light * 6u + uint(face)];
  const uint side = w & 0xFFFFu;
  if(side == 0u)
    return false;
  const vec3 f  = vsmOmniFaceSpace(d, face);
  const vec2 uv = clamp(vsmOmniFaceUv(f), vec2(0), vec2(0.99999));
  const vec4 pr = vsmOmniProject(f / range);
  const ivec2 texel = vsmAtlasOrigin(w >> 16) + ivec2(uv * float(side * uint(VSM_PAGE_SIZE)));
  return texelFetch(pageData, texel, 0).r >= pr.z / pr.w;
}
#endif

layout(location = 0) in flat uint lightId;
layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  const float z  = texelFetch(depth, at, 0).r;
  const vec2 ndc = (vec2(at) + 0.5) * scene.screenResInv * 2.0 - 1.0;
  const vec4 p4  = scene.viewProjectInv * vec4(ndc, z, 1.0);
  const vec3 pos = p4.xyz / p4.w;

  const LightSource l = lights[lightId];
  const vec3  d  = pos - l.pos;
  const float d2 = dot(d, d);
  const float f  = d2 / (l.range * l.range);
  // Also a light of range 0, whose quotient is no number.
  if(!(f <= 1.0))
    discard;

  const vec3  n       = decodeNormal(texelFetch(gbufNormal, at, 0).r);
  const float smoothF = max(1.0 - f * f, 0.0);
  const float lambert = max(0.0, -dot(normalize(d), n));
  const float light   = lambert / max(f, 0.005) * smoothF * smoothF;
  if(!(light > 0.0))
    discard;

#ifdef RAY_QUERY
  // The ray stops 3.75 % of the range short of the light, so its own fixture casts no shadow.
  {
    const vec3  from = pos + n * 2.0;
    const vec3  toL  = l.pos - from;
    const float dist = length(toL) - 0.0375 * l.range;
    if(dist > 0.0 && rayQueryIsShadowed(from, toL / length(toL), 0.0, dist))
      discard;
  }
#endif

#if defined(VIRTUAL_SHADOW)
  if(omniShadowed(lightId, d, l.range))
    discard;
#endif
  const vec4 diff = texelFetch(gbufDiffuse, at, 0);
  const vec3 lum  = textureAlbedo(diff.rgb) * l.color * light * max(1.0, scene.exposure) * Fd_Lambert * 0.25;
  outColor = vec4(lum, 0.0);
}
