#version 450

#extension GL_GOOGLE_include_directive : enable

// The colour side of the material programs: the texture with its scroll and alpha test, then the
// output of the pass family (G-buffer, forward, emissive, ghost or water). Depth-only variants write
// nothing but depth (and alpha-test first).

#include "materials/materials_common.glsl"
#include "materials/forward_shadow.glsl"
#if defined(WATER)
#include "water/gerstner_wave.glsl"
#endif

#if defined(DEPTH_ONLY) && !defined(ATEST)
layout(early_fragment_tests) in;
#endif

layout(location = 0) flat in uint bucketId;
layout(location = 1) in Varyings shInp;

#if defined(FORWARD)
layout(binding = L_Shadow0) uniform texture2D textureSm0;
layout(binding = L_Shadow1) uniform texture2D textureSm1;
#endif
#if defined(WATER) || defined(GHOST)
layout(binding = L_SceneClr) uniform texture2D sceneColor;
layout(binding = L_GDepth) uniform texture2D gbufferDepth;
#endif

#if defined(GBUFFER)
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out uint outNormal;
#elif defined(WATER)
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outDiffuse;
layout(location = 2) out uint outNormal;
#elif defined(FORWARD) || defined(EMISSIVE) || defined(GHOST)
layout(location = 0) out vec4 outColor;
#endif

#if defined(BINDLESS)
#define DIFFUSE textureD[nonuniformEXT(bucketId)]
#else
#define DIFFUSE textureD
#endif

#if defined(MAT_VARYINGS_UV)
vec4 diffuseTex() {
  vec2 uv = shInp.uv;
#if !defined(SIMPLE_MAT) && (MESH_TYPE != T_PFX)
  // A period scrolls the texture once per |period| ticks, its sign giving the direction.
  const ivec2 period = bucket[bucketId].texAniMapDirPeriod;
  if (period.x != 0)
    uv.x += float(scene.tickCount32 % uint(abs(period.x))) / float(period.x);
  if (period.y != 0)
    uv.y += float(scene.tickCount32 % uint(abs(period.y))) / float(period.y);
#endif
  vec4 t = texture(sampler2D(DIFFUSE, samplerMain), uv);
#if !defined(SIMPLE_MAT) && (MESH_TYPE != T_PFX)
  t.a *= bucket[bucketId].alphaWeight;
#endif
  return t;
}
#endif

vec4 baseColor() {
#if defined(MAT_VARYINGS_UV)
  vec4 c = diffuseTex();
#else
  vec4 c = vec4(1);
#endif
#if defined(ATEST)
  if (c.a < 0.5)
    discard;
#endif
#if defined(MAT_VARYINGS_COLOR)
  c *= shInp.color;
#endif
  return c;
}

#if defined(GBUFFER) || defined(WATER)
uint hintBits() {
  uint hint = 0u;
#if defined(FLAT_NORMAL) && defined(MAT_VARYINGS_POS)
  // The face as the rasteriser sees it, turned towards the eye.
  vec3 face = normalize(cross(dFdx(shInp.pos), dFdy(shInp.pos)));
  if (dot(face, scene.camPos - shInp.pos) < 0.0)
    face = -face;
  if (dot(face, scene.sunDir) <= 0.01)
    hint |= 2u;
#endif
#if defined(ATEST)
  hint |= 4u;
#endif
  return hint;
}
#endif

#if defined(FORWARD)
float phaseHG(float cosTheta, float g) {
  const float g2 = g * g;
  return (1.0 - g2) / (4.0 * M_PI * pow(max(1.0 + g2 - 2.0 * g * cosTheta, 1e-4), 1.5));
}

vec3 forwardLight(vec3 normal, float alpha) {
#if MESH_TYPE == T_PFX
  const vec3 view   = normalize(shInp.pos - scene.camPos);
  const float direct = phaseHG(-dot(view, scene.sunDir), 0.63 * alpha);
#else
  const float direct = clamp(dot(scene.sunDir, normal), 0.0, 1.0);
#endif
  const vec4 sh0     = scene.viewShadow[0] * vec4(shInp.pos, 1.0);
  const vec4 sh1     = scene.viewShadow[1] * vec4(shInp.pos, 1.0);
  const float shadow = shadowLookup(textureSm0, textureSm1, samplerMain, sh0, sh1, scene.closeupShadowSlice.y);
  const vec3 ambient = scene.ambient + (normal.y * 0.25 + 0.75) * NightAmbient * Fd_Lambert;
  return scene.sunColor * direct * shadow + 2.0 * ambient;
}
#endif

#if defined(WATER)
vec3 worldAt(vec2 uv, float z) {
  const vec4 p = scene.viewProjectInv * vec4(uv * 2.0 - 1.0, z, 1.0);
  return p.xyz / p.w;
}

vec3 waterColor(vec3 n) {
  const vec2 uv    = gl_FragCoord.xy * scene.screenResInv;
  const vec3 view  = normalize(shInp.pos - scene.camPos);
  const vec3 refl  = reflect(view, n);
  const bool under = scene.underWater != 0u;
  const float F    = fresnel(clamp(dot(refl, n), 0.0, 1.0), under ? IorAir : IorWater);
  if (under)
    return textureLod(sampler2D(sceneColor, samplerMain), uv, 0).rgb * (1.0 - F);

  const float zSurface = gl_FragCoord.z;
  const float zGround  = textureLod(sampler2D(gbufferDepth, samplerMain), uv, 0).r;
  const float dist     = linearDepth(zGround, scene.clipInfo) - linearDepth(zSurface, scene.clipInfo);
  const vec2 p         = uv + n.xz * min(dist * 0.01, 1.0) * 0.1;
  const float zp       = textureLod(sampler2D(gbufferDepth, samplerMain), p, 0).r;
  const vec2 at        = zp > zSurface ? p : uv;
  const float zAt      = zp > zSurface ? zp : zGround;
  const vec3 back      = textureLod(sampler2D(sceneColor, samplerMain), at, 0).rgb;
  const float len      = distance(shInp.pos, worldAt(at, zAt));

  const vec3 t         = exp(-len / 5000.0 * vec3(4, 2, 1) * 1.25);
  const vec3 trans     = t * t;
  const float Fsun     = fresnel(clamp(dot(scene.sunDir, n), 0.0, 1.0), IorWater);
  const vec3 scatter   = Fsun * scene.sunColor * (1.0 - exp(-len / 20000.0)) * max(scene.sunDir.y, 0.0);
  return (back + scatter * scene.exposure) * trans * (1.0 - F);
}
#endif

void main() {
  const vec4 color = baseColor();
#if defined(MAT_VARYINGS_NORMAL)
  const vec3 normal = normalize(shInp.normal);
#endif

#if defined(GBUFFER)
  outDiffuse = vec4(color.rgb, float(hintBits()) / 255.0);
  outNormal  = encodeNormal(normal);
#elif defined(FORWARD)
  float alpha = color.a;
#if defined(ATEST)
  alpha = (alpha - 0.5) * 2.0;
#endif
  outColor = vec4(textureAlbedo(color.rgb) * forwardLight(normal, alpha) * scene.exposure, alpha);
#elif defined(EMISSIVE)
  outColor = vec4(textureEmmisive(color.rgb), color.a);
#elif defined(GHOST)
  const vec3 c    = textureAlbedo(color.rgb) * 5.0;
  const vec2 offs = (scene.viewProject * vec4(normal, 0.0)).xy * 0.01;
  const vec3 back = textureLod(sampler2D(sceneColor, samplerMain), gl_FragCoord.xy * scene.screenResInv + offs, 0).rgb;
  outColor        = vec4(mix(back * c, back, 0.6), color.a);
#elif defined(WATER)
  const float minLength = max(length(dFdx(shInp.pos)), length(dFdy(shInp.pos)));
  const float amplitude = max(10.0, bucket[bucketId].waveMaxAmplitude * 0.5);
  vec3 n                = wave(shInp.pos, minLength, 32, amplitude, scene.tickCount32).normal;
  if (gl_FrontFacing)
    n = -n;
  uint hint = hintBits();
  if (!gl_FrontFacing)
    hint |= 8u;
  outColor   = vec4(waterColor(n), 1.0);
  outDiffuse = vec4(color.rgb, float(hint) / 255.0);
  outNormal  = encodeNormal(n);
#endif
}
