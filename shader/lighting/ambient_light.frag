#version 450

// Sky irradiance and ambient light over the geometry pixels (the pipeline's depth test keeps the
// sky out); added to the scene. With SSAO the occlusion of the frame darkens it.
#include "common.glsl"
#include "scene.glsl"
#include "lighting/tonemapping.glsl"

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1) uniform sampler2D  gbufDiffuse;
layout(binding = 2) uniform usampler2D gbufNormal;
layout(binding = 3) uniform sampler2D  irradianceLut;
#ifdef SSAO
layout(binding = 4) uniform sampler2D ssaoLut;
#endif

layout(location = 0) out vec4 outColor;

vec3 skyIrradiance(vec3 n) {
  vec3 ret = vec3(0);
  for(int axis = 0; axis < 3; ++axis) {
    const int side = n[axis] >= 0.0 ? 1 : 0;
    ret += texelFetch(irradianceLut, ivec2(axis, side), 0).rgb * (n[axis] * n[axis]);
  }
  return ret;
}

void main() {
  const ivec2 at   = ivec2(gl_FragCoord.xy);
  const vec4  diff = texelFetch(gbufDiffuse, at, 0);
  const vec3  n    = decodeNormal(texelFetch(gbufNormal, at, 0).r);

  const vec3 ambient = scene.ambient + (0.25 * n.y + 0.75) * NightAmbient / M_PI;
#ifdef SSAO
  const float ao = texelFetch(ssaoLut, at, 0).r;
#else
  const float ao = 1.0;
#endif
  const vec3 lum = (skyIrradiance(n) + ambient) * textureAlbedo(diff.rgb) * ao;
  outColor = vec4(lum * scene.exposure, 1.0);
}
