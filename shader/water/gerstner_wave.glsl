#ifndef GERSTNER_WAVE_GLSL
#define GERSTNER_WAVE_GLSL

// A sum of Gerstner waves over the xz plane. Waves shorter than the screen footprint `minLength`
// allows are skipped, so a distant surface does not shimmer.
struct Wave {
  vec3 offset;
  vec3 normal;
};

Wave wave(vec3 pos, float minLength, const int iterations, float amplitude, uint tick) {
  float wsum = 0.0;
  float w    = 1.0;
  for (int i = 0; i < iterations; ++i) {
    wsum += w;
    w *= 0.8;
  }

  float freq   = 0.003;
  float speed  = 2.0;
  float angle  = 0.0;
  float weight = 1.0;
  const float t = float(tick) * 0.001;

  vec3 offset   = vec3(0);
  vec3 tangent  = vec3(1, 0, 0);
  vec3 binormal = vec3(0, 0, 1);
  for (int i = 0; i < iterations; ++i) {
    if (freq * minLength <= 2.0) {
      const vec2  d = vec2(cos(angle), sin(angle));
      const float x = dot(d, pos.xz) * freq + t * speed;
      const float a = weight * amplitude / wsum;
      const float s = sin(x);
      const float c = cos(x);
      offset   += vec3(d.x * a * c, a * s, d.y * a * c);
      tangent  += freq * vec3(-d.x * d.x * a * s, d.x * a * c, -d.x * d.y * a * s);
      binormal += freq * vec3(-d.x * d.y * a * s, d.y * a * c, -d.y * d.y * a * s);
      pos.xz   += a * c * weight * d * 0.48;
    }
    angle  += 12.0;
    weight *= 0.8;
    freq   *= 1.18;
    speed  *= 1.07;
  }

  Wave ret;
  ret.offset = offset;
  ret.normal = normalize(cross(binormal, tangent));
  return ret;
}

#endif
