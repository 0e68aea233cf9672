#version 450

// A blended pixel of the anti-aliasing, tone-mapped as the tone-mapping pass maps the scene.
#include "common.glsl"
#include "lighting/tonemapping.glsl"

layout(push_constant, std140) uniform Push {
  float brightness;
  float contrast;
  float gamma;
  float mulExposure;
} push;

layout(location = 0) flat in vec3 colour;
layout(location = 0) out vec4 outColor;

void main() {
  vec3 c = colour * push.mulExposure;
  c      = max(vec3(0), c + push.brightness);
  c     *= push.contrast;
  c      = acesTonemap(c);
  c      = pow(c, vec3(push.gamma));
  outColor = vec4(dither(c, gl_FragCoord.xy, vec3(8)), 1.0);
}
