#version 460

// The sun over the geometry pixels: Lambert, the planet's shadow and, with SHADOW_MAP, the two
// cascades. The pipeline's depth test keeps the sky out.
#include "common.glsl"
#include "scene.glsl"
#include "lighting/tonemapping.glsl"
#ifdef RAY_QUERY
#include "ray_tracing/rt_common.glsl"
#endif

layout(push_constant, std140) uniform Push { vec3 originLwc; } push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  gbufDiffuse;
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  depth;
#ifdef SHADOW_MAP
layout(binding = 4) uniform sampler2D shadowMap0;
layout(binding = 5) uniform sampler2D shadowMap1;
#endif

layout(location = 0) out vec4 outColor;

// Whether a ray from `ro` (metres from the planet's centre) along `rd` meets the planet.
bool hitsPlanet(vec3 ro, vec3 rd) {
  const float b = dot(ro, rd);
  const float c = dot(ro, ro) - RPlanet * RPlanet;
  return c >= 0.0 && b < 0.0 && b * b - c >= 0.0;
}

void main() {
  const ivec2 at   = ivec2(gl_FragCoord.xy);
  const vec4  diff = texelFetch(gbufDiffuse, at, 0);
  const vec3  n    = decodeNormal(texelFetch(gbufNormal, at, 0).r);
  const float z    = texelFetch(depth, at, 0).r;
  if(z >= 1.0) {
    outColor = vec4(0);
    return;
  }

  float light = isGBufFlat(diff.a) ? 0.0 : dot(scene.sunDir, n);
  if(light <= 0.0)
    light = 0.0;

  const vec2 ndc = (vec2(at) + 0.5) * scene.screenResInv * 2.0 - 1.0;
  vec4 pos4 = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
  pos4.xyz += n * 0.0015;
  const vec3 pos = pos4.xyz / pos4.w;

  const vec3 world = pos + push.originLwc;
  if(light > 0.0 && hitsPlanet(vec3(0, RPlanet + max(0.1 * world.y, 0.0), 0), scene.sunDir))
    light = 0.0;

#ifdef SHADOW_MAP
  if(light > 0.0)
    light *= shadowLookup(shadowMap0, shadowMap1, scene.viewShadowLwc[0], scene.viewShadowLwc[1],
                          scene.closeupShadowSlice.y, pos, n, 1.0);
#endif

#ifdef RAY_QUERY
  // Beyond the far cascade the sun's shadow comes from a ray through the world.
  if(light > 0.001) {
    const vec4 sh = scene.viewShadowLwc[1] * vec4(pos + n * 25.0, 1.0);
    if(any(greaterThan(abs(sh.xy / sh.w), vec2(0.999))) && rayQueryIsShadowed(world, scene.sunDir, 5.0, 500000.0))
      light = 0.0;
  }
#endif

  const vec3 lum = textureAlbedo(diff.rgb) * Fd_Lambert * scene.sunColor * light;
  outColor = vec4(lum * scene.exposure, 0.0);
}
