#version 450

// The fog volume laid over the scene at each pixel's depth: the scattered light added, the scene
// dimmed by the transmittance (the pipeline blends colour + scene x (1 - alpha)).
#include "common.glsl"
#include "scene.glsl"

layout(binding = 0) uniform sampler3D fogLut;
layout(binding = 2) uniform sampler2D depth;
layout(binding = 3, std140) uniform UboScene { SceneDesc scene; };

layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  const float z  = texelFetch(depth, at, 0).r;
  if(z >= 1.0) {
    outColor = vec4(0);
    return;
  }
  const float d0   = linearDepth(0.0, scene.clipInfo);
  const float d1   = linearDepth(0.9999, scene.clipInfo);
  const float frac = clamp((linearDepth(z, scene.clipInfo) - d0) / (d1 - d0), 0.0, 1.0);
  const vec2  uv   = (vec2(at) + 0.5) * scene.screenResInv;
  const vec4  fog  = textureLod(fogLut, vec3(uv, frac), 0);
  outColor = vec4(fog.rgb * scene.GSunIntensity * scene.exposure, 1.0 - fog.a);
}
