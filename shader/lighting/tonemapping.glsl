#ifndef LIGHTING_TONEMAPPING_GLSL
#define LIGHTING_TONEMAPPING_GLSL

// Colour conversions and the sun's cascade lookup shared by the lighting passes and the material
// programs. The game's textures were painted for a display, not for linear light: the albedo and
// emissive conversions map them through the inverse of the tone curve so that tone mapping gives
// the painted colour back at the default exposure.

// The fitted ACES filmic curve.
vec3 acesTonemap(vec3 x) {
  const float a = 2.51;
  const float b = 0.03;
  const float c = 2.43;
  const float d = 0.59;
  const float e = 0.14;
  return clamp((x * (a * x + b)) / (x * (c * x + d) + e), 0.0, 1.0);
}

// The closed-form inverse of acesTonemap on [0, 1).
vec3 acesTonemapInv(vec3 x) {
  return (-0.59 * x + 0.03 - sqrt(-1.0127 * x * x + 1.3702 * x + 0.0009)) / (2.0 * (2.43 * x - 2.51));
}

vec3 textureAlbedo(vec3 rgb) {
  return acesTonemapInv(pow(rgb, vec3(2.2)) * 0.78 + 0.001) * 5.0;
}

vec3 textureEmmisive(vec3 rgb) {
  return acesTonemapInv(pow(rgb, vec3(2.2))) * 3.0;
}

// One cascade texel lit or not: a texel passes when the point is at or in front of it.
vec4 shadowCompare(vec4 stored, float z) {
  return vec4(greaterThanEqual(vec4(max(z, 0.0)), stored));
}

// Four gathers around the point in shadow-map space (xy in [-1, 1], z the depth), each resolved
// bilinearly from its four comparisons, averaged: a 4 x 4 texel filter.
float shadowGather4(in sampler2D sm, vec3 sp) {
  const vec2  size = vec2(textureSize(sm, 0));
  const vec2  uv   = sp.xy * 0.5 + 0.5;
  const vec2  f    = fract(uv * size - 0.5);
  const vec2  offs[4] = vec2[](vec2(-1.5, 0.5), vec2(0.5, 0.5), vec2(-1.5, -1.5), vec2(0.5, -1.5));
  float ret = 0.0;
  for(int i = 0; i < 4; ++i) {
    // A gather at the offset's centre fetches the 2 x 2 texels that begin at the offset.
    const vec2 at = uv + (offs[i] + 0.5) / size;
    // Gather order: (0,1) (1,1) (1,0) (0,0) of the footprint.
    const vec4 s  = shadowCompare(textureGather(sm, at, 0), sp.z);
    const float top = mix(s.x, s.y, f.x);
    const float bot = mix(s.w, s.z, f.x);
    ret += mix(bot, top, f.y);
  }
  return ret * 0.25;
}

// The sun's two cascades: the close cascade where the point lies well inside it and cascade 1
// sees nothing beyond the close-up slice, else the far cascade, else lit. `bias` scales the
// normal offsets (5 cm and 25 cm) that keep flat surfaces from shadowing themselves.
float shadowLookup(in sampler2D sm0, in sampler2D sm1, in mat4 shadow0, in mat4 shadow1, float closeupMax,
                   vec3 pos, vec3 normal, float bias) {
  vec4 p0 = shadow0 * vec4(pos + normal * 5.0 * bias, 1.0);
  vec4 p1 = shadow1 * vec4(pos + normal * 25.0 * bias, 1.0);
  p0.xyz /= p0.w;
  p1.xyz /= p1.w;

  const vec4  far  = textureGather(sm1, p1.xy * 0.5 + 0.5, 0);
  const float farZ = max(max(far.x, far.y), max(far.z, far.w));
  if(all(lessThanEqual(abs(p0.xy), vec2(0.99))) && farZ < closeupMax)
    return shadowGather4(sm0, p0.xyz);
  if(all(lessThanEqual(abs(p1.xy), vec2(1.0))))
    return shadowGather4(sm1, p1.xyz);
  return 1.0;
}

#endif
