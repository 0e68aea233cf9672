#version 450

// The fog volume laid over the scene at each pixel's depth: the scattered light added, the scene
// dimmed by the transmittance (the pipeline blends colour + scene x (1 - alpha)).
//
// With VOLUMETRIC the sun's share of the fog is shadowed along the view ray: the compute stage
// (COMPUTE_STAGE) marks in one 32-bit word per pixel which of 32 points between the near plane and
// the pixel see the sun through the far cascade, and the fragment stage adds the sun's scattering
// only over the lit stretches of the ray.
#include "common.glsl"
#include "scene.glsl"

// Where along the ray from the near plane (0) to the pixel (1) the mask's point i lies; the noise
// shifts the points per pixel so the steps of 32 samples turn into fine grain.
float occlusionSample(int i, float noise) {
  return (float(i) + 0.3) / 32.0 + noise / 32.0;
}

#if defined(VOLUMETRIC) && defined(COMPUTE_STAGE)

layout(local_size_x = 8, local_size_y = 16) in;

layout(binding = 2) uniform sampler2D depth;
layout(binding = 3, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 4, r32ui) uniform writeonly uimage2D occlusionLut;
layout(binding = 5) uniform sampler2D shadowMap1;

// Whether a point, given by its place in the far cascade's clip space, sees the sun. The table is
// read at the nearest texel by hand: a software GPU's filtered read costs several times a fetch,
// and 32 of them a pixel make most of this pass.
bool isLit(vec4 sp, ivec2 mapSize) {
  sp.xyz /= sp.w;
  if(any(greaterThan(abs(sp.xy), vec2(1.0))))
    return true;
  const ivec2 texel = clamp(ivec2(floor((sp.xy * 0.5 + 0.5) * vec2(mapSize))), ivec2(0), mapSize - 1);
  const float stored = texelFetch(shadowMap1, texel, 0).r;
  return max(sp.z, 0.0) >= stored;
}

void main() {
  const ivec2 size = imageSize(occlusionLut);
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  if(any(greaterThanEqual(at, size)))
    return;
  const vec2  uv  = (vec2(at) + 0.5) / vec2(size);
  const vec2  ndc = uv * 2.0 - 1.0;
  const float z   = min(textureLod(depth, uv, 0).r, 0.9999);
  const vec4  n4  = scene.viewProjectLwcInv * vec4(ndc, 0.0, 1.0);
  const vec4  f4  = scene.viewProjectLwcInv * vec4(ndc, z, 1.0);
  const vec3  p0  = n4.xyz / n4.w, p1 = f4.xyz / f4.w;
  const float noise = interleavedGradientNoise(vec2(at));
  // The cascade's transform is linear in the homogeneous point, so the points along the ray
  // interpolate their ends' transforms.
  const vec4  s0 = scene.viewShadowLwc[1] * vec4(p0, 1.0);
  const vec4  s1 = scene.viewShadowLwc[1] * vec4(p1, 1.0);
  const ivec2 mapSize = textureSize(shadowMap1, 0);

  uint bits = 0u;
  for(int i = 0; i < 32; ++i)
    if(isLit(mix(s0, s1, occlusionSample(i, noise)), mapSize))
      bits |= 1u << uint(i);
  imageStore(occlusionLut, at, uvec4(bits));
}

#elif defined(VOLUMETRIC)

layout(binding = 0) uniform sampler3D fogLut;
layout(binding = 1) uniform sampler3D fogLutMs;
layout(binding = 2) uniform sampler2D depth;
layout(binding = 3, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 4) uniform usampler2D occlusionLut;

layout(location = 0) out vec4 outColor;

// The sun's scattering from the near plane up to fraction `t` of the way to the pixel, whose own
// depth fraction in the volume is `frac`; nothing at the near plane itself.
vec3 sunShare(vec2 uv, float t, float frac) {
  if(t <= 0.0)
    return vec3(0);
  return textureLod(fogLut, vec3(uv, t * frac), 0).rgb;
}

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  const float z  = texelFetch(depth, at, 0).r;
  const float d0    = linearDepth(0.0, scene.clipInfo);
  const float d1    = linearDepth(0.9999, scene.clipInfo);
  const float frac  = z >= 1.0 ? 1.0 : clamp((linearDepth(z, scene.clipInfo) - d0) / (d1 - d0), 0.0, 1.0);
  const vec2  uv    = (vec2(at) + 0.5) * scene.screenResInv;
  const uint  bits  = texelFetch(occlusionLut, at, 0).r;
  const float noise = interleavedGradientNoise(vec2(at));

  // Runs of equal bits: point i stands for the stretch from its own position to the next one's,
  // the first from the near plane, the last up to the pixel.
  vec3 sun = vec3(0);
  int  i   = 0;
  while(i < 32) {
    const bool lit = ((bits >> uint(i)) & 1u) != 0u;
    int e = i + 1;
    while(e < 32 && (((bits >> uint(e)) & 1u) != 0u) == lit)
      ++e;
    if(lit) {
      const float t0 = i == 0 ? 0.0 : occlusionSample(i, noise);
      const float t1 = e == 32 ? 1.0 : occlusionSample(e, noise);
      sun += sunShare(uv, t1, frac) - sunShare(uv, t0, frac);
    }
    i = e;
  }
  const vec4 ms = textureLod(fogLutMs, vec3(uv, frac), 0);
  // The sky keeps its own colour (alpha 0): the sky pass left out the volume's last slice, which
  // comes back here shadowed, so shafts of shadow reach into the sky.
  outColor = vec4(max(sun, vec3(0)) + ms.rgb, z >= 1.0 ? 0.0 : 1.0 - ms.a);
  outColor.rgb *= scene.GSunIntensity * scene.exposure;
}

#else

layout(binding = 0) uniform sampler3D fogLut;
layout(binding = 2) uniform sampler2D depth;
layout(binding = 3, std140) uniform UboScene { SceneDesc scene; };

layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  const float z  = texelFetch(depth, at, 0).r;
  const float d0   = linearDepth(0.0, scene.clipInfo);
  const float d1   = linearDepth(0.9999, scene.clipInfo);
  const float frac = z >= 1.0 ? 1.0 : clamp((linearDepth(z, scene.clipInfo) - d0) / (d1 - d0), 0.0, 1.0);
  const vec2  uv   = (vec2(at) + 0.5) * scene.screenResInv;
  const vec4  fog  = textureLod(fogLut, vec3(uv, frac), 0);
  // Over the sky only the light the sky pass left out is added; the sky itself is not dimmed.
  outColor = vec4(fog.rgb * scene.GSunIntensity * scene.exposure, z >= 1.0 ? 0.0 : 1.0 - fog.a);
}

#endif
