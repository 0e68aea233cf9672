#version 450

// The scene's linear light into the display image: exposure, brightness and contrast, the ACES
// curve and the gamma of the video settings. With UPSCALE the internal image is larger-scaled by a
// Lanczos filter first.
#include "common.glsl"
#include "lighting/tonemapping.glsl"

layout(push_constant, std140) uniform Push {
  float brightness;
  float contrast;
  float gamma;
  float mulExposure;
} push;

layout(binding = 1) uniform sampler2D sceneLinear;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

#ifdef UPSCALE
float lanczos(float x) {
  const float r = 2.0;
  if (abs(x) < 1e-5)
    return 1.0;
  if (abs(x) >= r)
    return 0.0;
  return r * sin(M_PI * x) * sin(M_PI * x / r) / (M_PI * M_PI * x * x);
}

vec3 upscaled() {
  const ivec2 size = textureSize(sceneLinear, 0);
  const vec2  p    = uv * vec2(size);
  const ivec2 c    = ivec2(floor(p));
  const vec2  f    = p - (vec2(c) + 0.5);
  vec3  sum  = vec3(0);
  float wsum = 0.0;
  for(int j = -2; j <= 2; ++j) {
    for(int i = -2; i <= 2; ++i) {
      if(abs(i) == 2 && abs(j) == 2)
        continue;
      const float w  = lanczos(float(i) - f.x) * lanczos(float(j) - f.y);
      const ivec2 at = clamp(c + ivec2(i, j), ivec2(0), size - 1);
      sum  += texelFetch(sceneLinear, at, 0).rgb * w;
      wsum += w;
    }
  }
  return sum / max(wsum, 1e-6);
}
#endif

void main() {
#ifdef UPSCALE
  vec3 color = upscaled();
#else
  vec3 color = textureLod(sceneLinear, uv, 0).rgb;
#endif
  color *= push.mulExposure;
  color  = max(vec3(0), color + push.brightness);
  color *= push.contrast;
  color  = acesTonemap(color);
  color  = pow(color, vec3(push.gamma));
  outColor = vec4(dither(color, gl_FragCoord.xy, vec3(8)), 1.0);
}
