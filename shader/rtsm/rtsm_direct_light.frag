#version 450

// The sun over the geometry pixels with ray-traced shadow maps: the sun mask (Lambert times the
// light that passed all occluders) and the summed, shadowed point lights of the traced chains.
#include "common.glsl"
#include "scene.glsl"
#include "lighting/tonemapping.glsl"

layout(push_constant, std140) uniform Push { vec3 originLwc; } push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  gbufDiffuse;
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  depth;
layout(binding = 4) uniform sampler2D  sunMask;
layout(binding = 5) uniform sampler2D  pointLights;

layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 at   = ivec2(gl_FragCoord.xy);
  const vec4  diff = texelFetch(gbufDiffuse, at, 0);
  const float z    = texelFetch(depth, at, 0).r;
  if(z >= 1.0) {
    outColor = vec4(0);
    return;
  }
  const vec3  albedo = textureAlbedo(diff.rgb);
  const float mask   = texelFetch(sunMask, at, 0).r;
  const vec3  omni   = texelFetch(pointLights, min(at, textureSize(pointLights, 0) - 1), 0).rgb;
  const vec3  sun    = scene.sunColor * mask * albedo * Fd_Lambert * scene.exposure;
  outColor = vec4(sun + albedo * omni * max(1.0, scene.exposure), 0.0);
}
