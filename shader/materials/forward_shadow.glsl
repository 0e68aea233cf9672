#ifndef MATERIALS_FORWARD_SHADOW_GLSL
#define MATERIALS_FORWARD_SHADOW_GLSL

// The sun's two cascades for the material programs, which bind textures and samplers apart: a
// sampler constructor cannot be handed to a function, so the lighting passes' form of this lookup
// (combined samplers) cannot serve here. The colour conversions come from the lighting's file.
#include "lighting/tonemapping.glsl"

// One gather of four depth comparisons at a texel offset, resolved bilinearly: a texel passes when
// the point's depth (at least 0) is at or beyond the stored one.
float shadowGather(in texture2D sm, in sampler smp, vec2 uv, float z, vec2 offset) {
  const vec2 size = vec2(textureSize(sampler2D(sm, smp), 0));
  const vec2 at   = uv * size + offset;
  const vec2 f    = fract(at - 0.5);
  const vec4 d    = textureGather(sampler2D(sm, smp), (floor(at - 0.5) + 1.0) / size, 0);
  const vec4 pass = vec4(greaterThanEqual(vec4(max(z, 0.0)), d));
  // textureGather returns (i0j1, i1j1, i1j0, i0j0).
  const float bottom = mix(pass.w, pass.z, f.x);
  const float top    = mix(pass.x, pass.y, f.x);
  return mix(bottom, top, f.y);
}

float shadowCascade(in texture2D sm, in sampler smp, vec3 ndc) {
  const vec2 uv = ndc.xy * 0.5 + 0.5;
  return 0.25 * (shadowGather(sm, smp, uv, ndc.z, vec2(-1.5, 0.5)) + shadowGather(sm, smp, uv, ndc.z, vec2(0.5, 0.5)) +
                 shadowGather(sm, smp, uv, ndc.z, vec2(-1.5, -1.5)) +
                 shadowGather(sm, smp, uv, ndc.z, vec2(0.5, -1.5)));
}

// The two cascades at points already projected (homogeneous); cascade 0 while the point lies in it
// and what cascade 1 sees around it is nearer than the close-up slice, else cascade 1, else lit.
float shadowLookup(in texture2D sm0, in texture2D sm1, in sampler smp, vec4 sh0, vec4 sh1, float closeupSlice) {
  const vec3 p0 = sh0.xyz / sh0.w;
  const vec3 p1 = sh1.xyz / sh1.w;
  const vec4 d1 = textureGather(sampler2D(sm1, smp), p1.xy * 0.5 + 0.5, 0);
  const float farthest = max(max(d1.x, d1.y), max(d1.z, d1.w));
  if (all(lessThanEqual(abs(p0.xy), vec2(0.99))) && farthest < closeupSlice)
    return shadowCascade(sm0, smp, p0);
  if (all(lessThanEqual(abs(p1.xy), vec2(1.0))))
    return shadowCascade(sm1, smp, p1);
  return 1.0;
}

#endif
